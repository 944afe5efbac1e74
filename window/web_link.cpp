#include "window/web_link.h"

namespace quillmar {
namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool holdsWhiteSpace(const QString& text)
{
    for (QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

bool isWebScheme(const std::optional<QString>& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Parsed strictly: tolerant parsing would keep a stray character in a path.
std::optional<QUrl> strictURL(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QString> writtenScheme(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1 || !isAsciiLetter(text[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (!isAsciiLetter(c) && !c.isDigit() && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    return text.left(colon);
}

std::optional<QUrl> webLinkURL(const QString& text)
{
    // A tab, a line break or a no-break space inside is no part of one link;
    // QUrl would keep some of them in the address.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || holdsWhiteSpace(trimmed))
        return std::nullopt;
    QString candidate = trimmed;
    if (!trimmed.contains(QLatin1String("://"))) {
        // "mailto:a@b.com" would otherwise become a host with a user name;
        // "example.com:8080/x" is a host with a port.
        const std::optional<QString> scheme = writtenScheme(trimmed);
        if (scheme) {
            const qsizetype after = scheme->size() + 1;
            if (after >= trimmed.size() || !trimmed[after].isDigit())
                return std::nullopt;
        }
        candidate = QStringLiteral("https://") + trimmed;
    }
    const std::optional<QUrl> url = strictURL(candidate);
    if (!url || url->host().isEmpty() || !url->host().contains(u'.'))
        return std::nullopt;
    if (!isWebScheme(writtenScheme(candidate)))
        return std::nullopt;
    return url;
}

std::optional<QString> copiedWebAddress(const QString& copied)
{
    const QString trimmed = copied.trimmed();
    if (trimmed.isEmpty() || holdsWhiteSpace(trimmed) || !isWebScheme(writtenScheme(trimmed)))
        return std::nullopt;
    if (!strictURL(trimmed))
        return std::nullopt;
    return trimmed;
}

} // namespace quillmar
