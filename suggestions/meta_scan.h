#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace quillmar {

// The meta tags of one page, prepared once for every key a reader asks
// about. Answers as `metaContent` does.
class MetaTags final {
public:
    explicit MetaTags(const QString& html);
    ~MetaTags();
    MetaTags(const MetaTags&) = delete;
    MetaTags& operator=(const MetaTags&) = delete;

    QString content(const QStringList& keys) const;

private:
    struct Scan;
    std::unique_ptr<Scan> m_scan;
};

} // namespace quillmar
