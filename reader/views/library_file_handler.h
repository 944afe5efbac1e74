#pragma once

#include "reader/link_policy.h"

#include <QWebEngineUrlSchemeHandler>

namespace quillmar {

// Serves `quillmar-file:` pictures to the reader page: only regular files
// (a link is followed) of at most the article file limit that the resolver
// places inside the library, streamed to the engine as the page reads them.
// Anything else fails as a missing file, without waiting on a FIFO.
class LibraryFileHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit LibraryFileHandler(QObject* parent = nullptr);

    void setResolver(LinkResolver resolve) { m_resolve = std::move(resolve); }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    LinkResolver m_resolve;
};

} // namespace quillmar
