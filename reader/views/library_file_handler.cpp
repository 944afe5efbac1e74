#include "reader/views/library_file_handler.h"

#include "platform/files.h"

#include <QFile>
#include <QWebEngineUrlRequestJob>

namespace quillmar {

LibraryFileHandler::LibraryFileHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void LibraryFileHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const auto path = libraryFileFor(job->requestUrl(), m_resolve);
    if (!path || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the open file on its own thread as the page takes it,
    // so a large picture never passes whole through the main thread; the
    // file lives as long as the request.
    auto* file = new QFile(job);
    if (!openRegularFile(*file, *path, ArticleFileLimit)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Every library file the page asks for is a picture; the engine looks at
    // the bytes for the actual kind.
    job->reply("image/jpeg", file);
}

} // namespace quillmar
