#pragma once

#include "store/article.h"
#include "store/library.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quillmar::testing {

// A plain article saved at the given time (UTC), with an address of its own.
Article plainArticle(const QString& id, const QDateTime& savedAt, const QString& title = QStringLiteral("A title"));

// A moment on 2025-05-01, `hour` hours after midnight UTC.
QDateTime onMayDay(int hour, int minute = 0);

QStringList idsOf(const QList<Article>& articles);

// A temporary library folder, settings reset, and the means to put article
// files into it before the Library is made.
class LibraryFolder {
public:
    LibraryFolder();
    ~LibraryFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Writes "<id>.md" in the article-file format.
    void put(const Article& article) const;
    void putBytes(const QString& name, const QByteArray& bytes) const;
    QByteArray bytes(const QString& name) const;
    bool has(const QString& name) const;

    // A Library on this folder (pinned, as every given folder is).
    std::unique_ptr<Library> open() const;

private:
    QTemporaryDir m_dir;
};

// The article in "<id>.md" of the folder as the file reader reads it, or none.
std::optional<Article> fileArticle(const LibraryFolder& folder, const QString& id);

} // namespace quillmar::testing
