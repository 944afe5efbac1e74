#pragma once

#include "saving/page_source.h"
#include "store/article.h"
#include "store/tests/support/library_fixtures.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillmar::testing {

// Answers extractions from a table, after an optional wait, and notes every
// address it was asked for. Unknown addresses fail with `failureText`.
class FakePageSource final : public PageSource {
public:
    bool busy() const override { return m_busy; }
    void setBusy(bool busy) override { m_busy = busy; }
    QCoro::Task<ExtractResult> extract(QUrl address) override;

    void answer(const QUrl& address, Extracted record) { m_pages.insert(address.toString(), std::move(record)); }
    void fail(const QUrl& address, QString text) { m_failures.insert(address.toString(), std::move(text)); }

    int delayMs = 0;
    QString failureText = QStringLiteral("The page could not be read.");
    QList<QUrl> asked;

private:
    bool m_busy = false;
    QHash<QString, Extracted> m_pages;
    QHash<QString, QString> m_failures;
};

// A record with this title and Markdown, the rest absent.
Extracted page(const QString& title, const QString& markdown);

// `count` words.
QString words(int count);

// An image of this size in a format QImageWriter knows ("jpeg", "png",
// "webp"), filled with one colour (alpha allowed for PNG and WebP).
QByteArray pictureBytes(int width, int height, const char* format, QColor fill = QColor(40, 90, 160));

// A temporary library folder with settings reset; `open` makes its Library.
using SavingLibrary = LibraryFolder;

// A web article with this id, address and body, saved on 2025-05-01.
Article webArticle(const QString& id, const QUrl& url, const QString& body, int wordCount = 0);

// Runs the event loop until `done` holds or `ms` pass.
bool waitUntil(const std::function<bool()>& done, int ms = 10000);

} // namespace quillmar::testing
