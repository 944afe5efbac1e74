/*
 * Decides which of an article's addresses may leave the window and hands those to the desktop.
 * open() puts each address through outsideTarget() first and passes on only the target it returns.
 */
#include "window/outside_opener.h"

#include "platform/log.h"

namespace quillmar {

std::optional<QUrl> outsideTarget(const QUrl& address, const LinkResolver& resolve)
{
    // QUrl keeps schemes in lower case, so these comparisons also match "HTTPS:".
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return address;
    const std::optional<QString> file = libraryFileFor(address, resolve);
    if (file && isOpenableLibraryFile(*file))
        return QUrl::fromLocalFile(*file);
    return std::nullopt;
}

bool OutsideOpener::open(const QUrl& address) const
{
    const std::optional<QUrl> target = outsideTarget(address, m_resolve);
    if (!target || !m_desktop) {
        logLine(QStringLiteral("window"), QStringLiteral("not opened outside: %1").arg(address.toDisplayString()));
        return false;
    }
    m_desktop->open(*target);
    return true;
}

} // namespace quillmar
