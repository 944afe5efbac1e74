/*
 * Pins down how the listen queue and its queue.json file stay in step: what is read, when it is
 * written and when the changed signal is sent. The fixture writes raw bytes into a temporary
 * folder, builds a queue over it and reads the file back, so each test sees both sides. The file
 * can change behind the queue's back, and several tests do just that to tell a write from no
 * write.
 */
#include "listening/state/listen_queue.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class ListenQueueTest : public ::testing::Test {
protected:
    void put(const QByteArray& bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that can't be opened gives "(missing)", so a test can tell it from an empty file or
    // an empty list, "[]".
    QByteArray onDisk() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    QString path() const { return dir.filePath(QStringLiteral("queue.json")); }
    std::unique_ptr<ListenQueue> make()
    {
        return std::make_unique<ListenQueue>([p = dir.path()] { return p; });
    }

    QTemporaryDir dir;
};

TEST_F(ListenQueueTest, RemoveTakesEveryOccurrenceAndSaves)
{
    put(R"(["a","b","a"])");
    auto queue = make();
    EXPECT_EQ(queue->ids(), (QStringList{"a", "b", "a"}));
    QSignalSpy changed(queue.get(), &ListenQueue::changed);
    queue->remove(QStringLiteral("a"));
    EXPECT_EQ(queue->ids(), QStringList{"b"});
    EXPECT_EQ(onDisk(), R"(["b"])");
    EXPECT_EQ(changed.count(), 1);

    // Puts different contents behind the queue's back: had the next call saved, its own list, only
    // "b", would have replaced them.
    put("[\"b\",\"untouched\"]");
    queue->remove(QStringLiteral("not-queued")); // no change, no write
    EXPECT_EQ(onDisk(), "[\"b\",\"untouched\"]");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ListenQueueTest, NextIsTheIdAfterTheFirstOccurrence)
{
    put(R"(["a","b","a","c"])");
    auto queue = make();
    const struct {
        const char* after;
        std::optional<QString> next;
    } cases[] = {
        {"a", QStringLiteral("b")}, // the first "a", not the second
        {"b", QStringLiteral("a")},
        {"c", std::nullopt},        // the last one
        {"z", std::nullopt},        // not queued
    };
    for (const auto& c : cases)
        EXPECT_EQ(queue->next(QString::fromLatin1(c.after)), c.next) << c.after;
}

TEST_F(ListenQueueTest, PruneKeepsOrderAndSavesOnlyOnChange)
{
    put(R"(["c","a","b"])");
    auto queue = make();
    queue->prune({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(onDisk(), R"(["c","a","b"])");
    queue->prune({QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(queue->ids(), (QStringList{"c", "b"}));
    EXPECT_EQ(onDisk(), R"(["c","b"])");
    // Keeping nothing leaves an empty list in the file, not a missing file.
    queue->prune({});
    EXPECT_TRUE(queue->ids().isEmpty());
    EXPECT_EQ(onDisk(), "[]");
}

TEST_F(ListenQueueTest, AMissingFileIsAnEmptyQueue)
{
    auto queue = make();
    EXPECT_TRUE(queue->ids().isEmpty());
    EXPECT_EQ(onDisk(), "(missing)");
}

TEST_F(ListenQueueTest, AnUnreadableFileIsNotReplacedByAListMadeWithoutIt)
{
    put("[\"a\",\"b\""); // cut short, as a file still syncing in can be
    auto queue = make();
    EXPECT_TRUE(queue->ids().isEmpty());
    // Both calls would normally be free to write, but the queue is empty only because the file
    // could not be read. Writing "[]" now would lose "a" and "b".
    queue->prune({});
    queue->save();
    EXPECT_EQ(onDisk(), "[\"a\",\"b\"");

    // Once it reads, its ids come first and the next save writes.
    put(R"(["a","b"])");
    queue->save();
    EXPECT_EQ(queue->ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(onDisk(), R"(["a","b"])");
}

TEST_F(ListenQueueTest, ReloadTakesTheFileWithoutWriting)
{
    put(R"(["a"])");
    auto queue = make();
    QSignalSpy changed(queue.get(), &ListenQueue::changed);
    // The file still holds what the queue holds, so the reload sends no signal. Only the second
    // reload, with new ids, counts.
    queue->reloadFromFile();
    EXPECT_EQ(changed.count(), 0);
    put(R"(["b","c"])");
    queue->reloadFromFile();
    EXPECT_EQ(queue->ids(), (QStringList{"b", "c"}));
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace quillmar
