#include "store/library.h"

#include <utility>

namespace quillmar {

void Library::setPending(QList<PendingSave> pending)
{
    if (pending == m_pending)
        return;
    m_pending = std::move(pending);
    announce();
}

void Library::setPreviews(QHash<QString, Article> previews)
{
    // Articles compare by id alone, so a changed preview under the same id
    // would look equal: every call announces.
    m_previews = std::move(previews);
    announce();
}

void Library::setRefetching(std::optional<QString> id)
{
    if (id == m_refetching)
        return;
    m_refetching = std::move(id);
    announce();
}

void Library::setImporting(std::optional<ImportProgress> progress)
{
    if (progress == m_importing)
        return;
    m_importing = progress;
    announce();
}

void Library::forgetAudio(const QString& id)
{
    if (m_audio.remove(id))
        announce();
}

} // namespace quillmar
