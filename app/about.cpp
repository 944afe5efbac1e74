/*
 * Makes the version text, the feedback mail and the blocks of the acknowledgements. Settings fixed
 * at compile time go through one helper that turns a blank value into none, and the version and
 * the mail's recipient both build on it. Sending feedback composes a mailto link and hands it to
 * the desktop. Loading the acknowledgements and cutting them into blocks are separate steps, so
 * the cutting works on any text.
 */
#include "app/about.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <QDesktopServices>
#include <QSysInfo>

namespace quillmar {
namespace {

// Trimmed first, so a setting made of blanks counts as not given.
std::optional<QString> buildSetting(const char* value)
{
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString appVersionText(const std::optional<QString>& version, const std::optional<QString>& build)
{
    // None and an empty string mean the same here: version "0.1.0" with an empty build number
    // gives "0.1.0", not "0.1.0 ()".
    const auto given = [](const std::optional<QString>& value) { return value && !value->isEmpty(); };
    QString text = given(version) ? *version : QStringLiteral("?");
    // A build without a number shows its version alone.
    if (given(build))
        text += QStringLiteral(" (") + *build + QStringLiteral(")");
    return text;
}

QString appVersionText()
{
    return appVersionText(buildSetting(QUILLMAR_VERSION), buildSetting(QUILLMAR_BUILD_NUMBER));
}

QString systemVersionText()
{
    return QSysInfo::prettyProductName();
}

std::optional<QString> feedbackAddress()
{
    return buildSetting(QUILLMAR_FEEDBACK_ADDRESS);
}

QUrl mailtoURL(const std::optional<QString>& address, const QString& subject, const QString& body)
{
    // QUrlQuery is not used: it turns "%41" back into "A" and leaves "+" bare.
    QByteArray text = "mailto:";
    // "@" stays bare so that the address still reads as one; other reserved characters in it are
    // encoded.
    if (address)
        text += QUrl::toPercentEncoding(*address, "@");
    text += "?subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QUrl feedbackMailURL()
{
    return mailtoURL(feedbackAddress(), QStringLiteral("Quillmar feedback"),
                     QStringLiteral("\n\n\n—\nQuillmar ") + appVersionText() + QStringLiteral(" on ") +
                         systemVersionText());
}

void sendFeedback()
{
    if (!feedbackAddress())
        logLine(QStringLiteral("mail"), QStringLiteral("no feedback address in this build: the mail has no recipient"));
    const QUrl url = feedbackMailURL();
    // The link was parsed in strict mode, so badly encoded text makes it invalid, and an invalid
    // link is not handed to the desktop.
    if (url.isValid() && !QDesktopServices::openUrl(url))
        logLine(QStringLiteral("mail"), QStringLiteral("no mail program opened the feedback mail"));
}

QString loadAcknowledgements()
{
    QString text;
    if (!readUtf8File(resourcePath(QStringLiteral("legal/Acknowledgements.txt")), &text, SideFileLimit))
        return QStringLiteral("The acknowledgements could not be found.");
    return text;
}

QList<AcknowledgementBlock> acknowledgementBlocks(const QString& text)
{
    QList<AcknowledgementBlock> blocks;
    for (const QString& raw : text.split(u'\n')) {
        // Spaces and tabs only: the rest after a mark is kept as written.
        qsizetype start = 0;
        qsizetype end = raw.size();
        while (start < end && (raw[start] == u' ' || raw[start] == u'\t'))
            ++start;
        while (end > start && (raw[end - 1] == u' ' || raw[end - 1] == u'\t'))
            --end;
        const QString line = raw.mid(start, end - start);
        if (line.isEmpty())
            continue;
        // A mark needs its space: "\t# MIT " is trimmed to "# MIT" and gives the licence "MIT",
        // while "#MIT" or a lone "#" is plain text.
        if (line.startsWith(u"## "))
            blocks.append({AcknowledgementBlock::Kind::credit, line.mid(3)});
        else if (line.startsWith(u"# "))
            blocks.append({AcknowledgementBlock::Kind::licence, line.mid(2)});
        else
            blocks.append({AcknowledgementBlock::Kind::text, line});
    }
    return blocks;
}

} // namespace quillmar
