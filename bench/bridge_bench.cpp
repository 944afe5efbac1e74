// The browser bridges: one native-messaging round trip, in process.
#include "bridges/host/native_messaging.h"
#include "platform/clock.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace quillmar;

// A page of about `size` bytes of Markdown: headings and paragraphs of plain words.
QString pageMarkdown(qsizetype size = 200 * 1024)
{
    const QString paragraph = QStringLiteral(
        "The quiet morning light fell across the harbour as the boats went out, one after another, "
        "their engines a low murmur under the gulls. Nobody on the quay said much. ");
    QString markdown;
    for (int section = 1; markdown.size() < size; ++section) {
        markdown += QStringLiteral("## Section %1\n\n").arg(section);
        for (int i = 0; i < 6; ++i)
            markdown += paragraph + paragraph + QStringLiteral("\n\n");
    }
    return markdown;
}

int descriptorHolding(const QByteArray& bytes)
{
    const int fd = ::memfd_create("bench-frame", MFD_CLOEXEC);
    if (!bytes.isEmpty() && ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        return -1;
    return fd;
}

// Frame in, article file written and linked into place (without flushing
// to the disk, which measures the disk rather than us), reply frame out.
void hostSave(benchmark::State& state, qsizetype markdownSize)
{
    QTemporaryDir container;
    qputenv("QUILLMAR_GROUP_CONTAINER", container.path().toUtf8());
    // A fixed moment gives the same id every time, and the file is removed
    // between rounds, so every round writes into the same small Inbox.
    FakeClock clock(QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));

    const QJsonObject message{{QStringLiteral("markdown"), pageMarkdown(markdownSize)},
                              {QStringLiteral("url"), QStringLiteral("https://example.com/harbour")},
                              {QStringLiteral("title"), QStringLiteral("A Quiet Morning")},
                              {QStringLiteral("siteName"), QStringLiteral("The Harbour Times")},
                              {QStringLiteral("publishedTime"), QStringLiteral("2023-11-14T07:00:00Z")}};
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const std::uint32_t length = std::uint32_t(body.size());
    const int in = descriptorHolding(QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + body);
    const int out = descriptorHolding({});

    for (auto _ : state) {
        ::lseek(in, 0, SEEK_SET);
        ::lseek(out, 0, SEEK_SET);
        std::optional<bridge::HeldMessage> received = bridge::readHeldMessage(in);
        const bridge::BridgeReply reply = bridge::saveFromHost(std::move(*received), bridge::Durability::Unsynced);
        if (!reply.ok || !bridge::writeReply(out, reply.toJson())) {
            state.SkipWithError("the page was not saved");
            break;
        }
        state.PauseTiming();
        QDir(container.path() + QStringLiteral("/Inbox")).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    ::close(in);
    ::close(out);
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
}

void BM_HostSave(benchmark::State& state)
{
    hostSave(state, 200 * 1024);
}
BENCHMARK(BM_HostSave)->Unit(benchmark::kMillisecond);

// A frame of 50 MB, near the largest the host takes: reading it must stay
// linear in time, and in memory within a few times the frame.
void BM_HostSaveLarge(benchmark::State& state)
{
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    hostSave(state, 50 * 1024 * 1024);
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    state.counters["peakGrowthMB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HostSaveLarge)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
