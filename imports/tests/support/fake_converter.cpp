/*
 * Stands in for the real HTML to Markdown converter in tests. Each call to markdown() is recorded
 * first, then passes through the switches a test has set, in a fixed order: time-out, work limit,
 * failure, simulated time. What gets through is turned into rough Markdown by convert(), a chain
 * of regular expressions.
 */
#include "imports/tests/support/fake_converter.h"

#include <QRegularExpression>

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace quillmar::testing {

QString FakeConverter::convert(const QString& html)
{
    using RE = QRegularExpression;
    // The back reference ends the match at the closing tag of the same name, and the contents go
    // with it.
    static const RE dropped(QStringLiteral("<(head|nav|script|style)[^>]*>.*?</\\1>"), RE::DotMatchesEverythingOption);
    static const RE heading(QStringLiteral("<h([1-6])[^>]*>(.*?)</h\\1>"), RE::DotMatchesEverythingOption);
    // The white space before "src" keeps an attribute such as data-src from matching.
    static const RE picture(QStringLiteral("<img[^>]*\\ssrc=[\"']([^\"']*)[\"'][^>]*>"));
    static const RE paragraphEnd(QStringLiteral("</p>|<br\\s*/?>"));
    static const RE tag(QStringLiteral("<[^>]*>"));
    static const RE manyBreaks(QStringLiteral("\\n{3,}"));
    QString text = html;
    // Goes first, so that headings and pictures inside a navigation block never reach the output.
    text.remove(dropped);
    QString withHeadings;
    qsizetype at = 0;
    // Copies the text between matches and rewrites the matches; `at` is the end of the last one.
    for (auto it = heading.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        withHeadings += text.mid(at, m.capturedStart() - at);
        // The level becomes the number of signs: an h3 gives "### ".
        withHeadings += QStringLiteral("\n\n") + QString(m.captured(1).toInt(), u'#') + u' ' + m.captured(2)
                        + QStringLiteral("\n\n");
        at = m.capturedEnd();
    }
    text = withHeadings + text.mid(at);
    QString withPictures;
    at = 0;
    for (auto it = picture.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        withPictures += text.mid(at, m.capturedStart() - at);
        // A picture with an empty source leaves nothing behind.
        if (!m.captured(1).isEmpty())
            withPictures += QStringLiteral("\n\n![](") + m.captured(1) + QStringLiteral(")\n\n");
        at = m.capturedEnd();
    }
    text = withPictures + text.mid(at);
    text.replace(paragraphEnd, QStringLiteral("\n\n"));
    // Must follow the heading and picture passes, which need their tags.
    text.remove(tag);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Trimming turns lines of spaces into empty ones, so that the next pattern can fold them.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    text = lines.join(u'\n');
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

QCoro::Task<std::optional<QString>> FakeConverter::markdown(QString html, QDeadlineTimer deadline,
                                                           std::optional<std::chrono::milliseconds> workUntil)
{
    given.append(html);
    lastDeadline = deadline;
    // Runs before the switches are read, so the callback can change how this very call ends.
    if (onCall)
        onCall();
    if (timesOut || deadline.hasExpired()) {
        m_lastStop = Stop::time;
        co_return std::nullopt;
    }
    if (work) {
        // "<p>a &amp; b</p>" counts three: two tags, closing one included, and one reference.
        const std::chrono::microseconds cost = workPerTag * (html.count(u'<') + html.count(u'&'));
        if (workUntil && *work + cost > *workUntil) {
            // Work stops at the limit: 5 ms done, 3 ms to add and a limit of 7 leave 7. The
            // maximum keeps it from falling when it was already past.
            work = std::max(*work, std::chrono::microseconds(*workUntil));
            m_lastStop = Stop::work;
            co_return std::nullopt;
        }
        *work += cost;
    }
    if (fails && fails(html))
        co_return QString();
    if (costPerTag.count() > 0) {
        const auto cost = costPerTag * (html.count(u'<') + html.count(u'&'));
        if (deadline.isForever() || cost < deadline.remainingTimeAsDuration()) {
            co_await QCoro::sleepFor(cost);
        } else {
            co_await QCoro::sleepFor(deadline.remainingTimeAsDuration());
            m_lastStop = Stop::time;
            co_return std::nullopt;
        }
    }
    co_return convert(html);
}

} // namespace quillmar::testing
