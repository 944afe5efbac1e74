// The publication order and the side files read at every load.
#include "store/library.h"

#include "follows/state/follows.h"
#include "listening/state/listen_queue.h"
#include "platform/files.h"
#include "store/publication_order.h"

namespace quillmar {
namespace {

// A side file that is missing, not a regular file or too large reads as
// empty, like a broken one.
QByteArray readBytes(const QString& path)
{
    return readRegularFile(path, SideFileLimit).value_or(QByteArray());
}

} // namespace

void Library::movePublication(const QString& moved, const QString& before, const QStringList& shown)
{
    std::optional<QStringList> order = movedPublicationOrder(moved, before, shown);
    if (!order)
        return;
    m_publicationOrder = std::move(*order);
    announce();
    // A failed write is ignored: the new order stays in memory.
    writeFileDurably(pathFor(QStringLiteral("order.json")), publicationOrderJSON(m_publicationOrder));
}

void Library::loadSettings()
{
    bool differs = false;

    // A missing or broken side file counts as empty.
    QMap<QString, QString> folderOf =
        parseFolderAssignments(readBytes(pathFor(QStringLiteral("folders.json")))).value_or(QMap<QString, QString>());
    if (folderOf != m_folderOf) {
        m_folderOf = std::move(folderOf);
        differs = true;
    }

    QStringList order = parseStringArray(readBytes(pathFor(QStringLiteral("order.json")))).value_or(QStringList());
    if (order != m_publicationOrder) {
        m_publicationOrder = std::move(order);
        differs = true;
    }
    if (differs)
        announce();

    // The companions announce their own changes through the library's signal.
    follows().load();
    queue().reloadFromFile();
}

} // namespace quillmar
