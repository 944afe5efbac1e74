#include "reader/views/library_file_handler.h"

#include <QBuffer>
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
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(file.readAll());
    // Every library file the page asks for is a picture; the engine looks at
    // the bytes for the actual kind.
    job->reply("image/jpeg", buffer);
}

} // namespace quillmar
