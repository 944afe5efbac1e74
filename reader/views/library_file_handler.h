#pragma once

#include "reader/link_policy.h"

#include <QWebEngineUrlSchemeHandler>

namespace quillmar {

// Serves `quillmar-file:` pictures to the reader page: only files that the
// resolver places inside the library, read whole and answered in one piece.
// Anything else fails as a missing file.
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
