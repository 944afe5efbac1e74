#include "bridges/save/article_placement.h"

#include "platform/files.h"

#include <cstring>

namespace quillmar::bridge {
namespace {

PlaceError systemError(int code)
{
    return PlaceError{QStringLiteral("The article could not be written: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(code)))};
}

} // namespace

Result<QString, PlaceError> placeArticleFile(const QString& folder, const QString& id,
                                             const QByteArray& bytes, Durability durability)
{
    // Hidden and without ".md", so neither the Inbox drain nor the library's
    // folder scan takes a half-written file.
    const PlacedFile placed = placeFileWithoutReplacing(folder, id, QStringLiteral(".md"), bytes, ".bridge-", {},
                                                        durability == Durability::Synced);
    if (placed.error != 0)
        return systemError(placed.error);
    return placed.stem;
}

} // namespace quillmar::bridge
