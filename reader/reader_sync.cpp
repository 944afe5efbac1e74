#include "reader/reader_sync.h"

#include <algorithm>
#include <cmath>

namespace quillmar {

void ReaderSync::pageReady()
{
    m_ready = true;
    m_shownID.reset();
    m_shownFlags.reset();
    m_shownTheme.reset();
    m_shownSize.reset();
    m_shownMode.reset();
    m_shownButtons.reset();
}

QStringList ReaderSync::readerTags(const Article& article, const QStringList& suggest)
{
    return article.tags + QStringList{QStringLiteral("|")} + (isPreviewID(article.id) ? QStringList() : suggest);
}

QStringList ReaderSync::sync(const ReaderInputs& inputs)
{
    QStringList calls;
    if (!m_ready)
        return calls;

    const QString theme = inputs.dark ? QStringLiteral("dark") : QStringLiteral("light");
    if (m_shownTheme != theme) {
        m_shownTheme = theme;
        calls << call::theme(inputs.dark);
    }
    if (!m_shownSize || *m_shownSize != inputs.fontSize) {
        m_shownSize = inputs.fontSize;
        calls << call::size(inputs.fontSize);
    }
    const QString modeKey = inputs.mode.key();
    if (m_shownMode != modeKey) {
        m_shownMode = modeKey;
        calls << call::mode(inputs.mode);
    }

    const std::optional<Article>& article = inputs.article;
    // A new title, a text fetched again or a praise (drawn in the page's
    // header) shows the article afresh.
    if (article && m_shownID == article->id
        && (m_shownTitle != article->title || m_shownWords != article->wordCount
            || m_shownPraised != inputs.context.praised))
        m_shownID.reset();

    if (!article) {
        if (m_shownID) {
            m_shownID.reset();
            m_shownFlags.reset();
            m_shownNext.reset();
            calls << call::clear();
        }
        return calls;
    }

    const std::pair<bool, bool> flags{article->isRead(), article->isArchived()};
    const QStringList tags = readerTags(*article, inputs.context.suggest);
    const bool typed = inputs.context.find && !inputs.context.find->isEmpty() && !inputs.findChosen;
    if (m_shownID == article->id) {
        if (m_shownFind != inputs.context.find || m_shownFindAgain != inputs.findAgain) {
            // Asked for again (Return in the search, the same highlight
            // chosen again), or a highlight chosen: the passage is the
            // reader's place. Typed text is only shown while it is searched.
            const bool again = m_shownFindAgain != inputs.findAgain;
            // A search closed over a highlight chosen earlier leaves the
            // view where the search began: that passage is not asked for.
            const bool closed = inputs.findChosen && m_shownTyped && !again;
            m_shownFind = inputs.context.find;
            m_shownFindAgain = inputs.findAgain;
            m_shownTyped = typed;
            calls << (closed ? call::find(std::nullopt) : call::find(inputs.context.find, again || inputs.findChosen));
        }
        if (m_shownFlags == flags && m_shownNext == inputs.context.nextTitle && m_shownTags == tags)
            return calls;
        m_shownFlags = flags;
        m_shownNext = inputs.context.nextTitle;
        m_shownTags = tags;
        calls << call::update(*article, inputs.context);
        return calls;
    }

    // Shown for a passage asked for with this change (a result chosen with
    // Return or a click, a highlight chosen); an article only walked to
    // during a search shows its match and keeps its place.
    ShowContext context = inputs.context;
    context.passage = inputs.findChosen || m_shownFindAgain != inputs.findAgain;
    m_shownID = article->id;
    m_shownFlags = flags;
    m_shownNext = inputs.context.nextTitle;
    m_shownFind = inputs.context.find;
    m_shownFindAgain = inputs.findAgain;
    m_shownTyped = typed;
    m_shownTitle = article->title;
    m_shownWords = article->wordCount;
    m_shownPraised = inputs.context.praised;
    m_shownTags = tags;
    calls << call::show(*article, context);
    return calls;
}

std::optional<QString> ReaderSync::placeButtons(const ToolbarOverlap& overlap, const QString& voiceEngine)
{
    if (!m_ready)
        return std::nullopt;
    const int itemLimit = voiceEngine == QLatin1String("none") ? 3 : 4;
    const double leading = overlap.leading > 0 ? overlap.leading + 12 : 0;
    double trailing = overlap.trailing + 12;
    if (overlap.trailingItems <= itemLimit)
        trailing += 44;
    const double top = overlap.top;
    const double bottom = std::max(0.0, overlap.bottom);
    QString key = QString::asprintf("%.0f|%.0f|%.1f", leading, trailing, top);
    if (bottom > 0)
        key += QString::asprintf("|%.0f", bottom);
    if (m_shownButtons == key)
        return std::nullopt;
    m_shownButtons = key;
    // std::round takes halves away from zero, as the page's room expects.
    return call::buttons(std::round(leading), std::round(trailing), std::round(top * 2) / 2, std::round(bottom));
}

} // namespace quillmar
