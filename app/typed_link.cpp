#include "app/typed_link.h"

#include "app/app_data.h"
#include "platform/files.h"

namespace quillmar::typedLink {

namespace {

// A row holds one line: more than this was never typed into it.
constexpr qint64 kTypedLinkLimit = 64 * 1024;

} // namespace

QString path()
{
    return appData::path(QStringLiteral("typed-link"));
}

bool keep(const QString& text)
{
    return appData::keep(path(), text.toUtf8(), QStringLiteral("links"));
}

QString read()
{
    const std::optional<QByteArray> bytes = readRegularFile(path(), kTypedLinkLimit);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

} // namespace quillmar::typedLink
