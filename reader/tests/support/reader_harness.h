#pragma once

#include "reader/views/reader_view.h"

#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace quillmar::testing {

// A reader view on screen (offscreen platform) with every callback recorded
// as one line of text, and helpers to wait for the page and run script in it.
struct ReaderHarness {
    std::unique_ptr<ReaderView> view;
    QStringList events;             // "end a", "progress a 0.5 3:0.000", ...
    QList<QList<Highlight>> highlightLists;
    QList<QList<Heading>> contents;
    QList<QUrl> opened;

    ReaderHarness();
    ~ReaderHarness();

    // Waits for the page's "ready"; false after the time limit.
    bool waitReady();
    // Runs script in the page and waits for its result.
    QVariant run(const QString& script);
    // Waits until the script answers true. Without a time limit of its own,
    // it waits as long as a busy machine may need: it returns as soon as the
    // answer is true, so only a failing test waits that long.
    bool waitFor(const QString& script, int milliseconds = 0);
    // Waits until an event starting with `prefix` was recorded (the same
    // time limit).
    bool waitForEvent(const QString& prefix, int milliseconds = 0);
    void show(const Article& article, const std::optional<QString>& find = std::nullopt);
};

Article sampleArticle(const QString& id = QStringLiteral("2024-05-01-sample"));
// The sample with many more paragraphs, long enough to scroll and page.
Article longArticle(const QString& id = QStringLiteral("2024-05-02-long"));

// Records every notification posted while it lives, as "name object".
struct PostedNotifications {
    QStringList posts;
    QList<QVariant> objects;
    QList<QVariantMap> infos;
    QObject receiver;
    PostedNotifications();
};

} // namespace quillmar::testing
