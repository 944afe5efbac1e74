// The browser bridges: one native-messaging round trip, in process.
#include "bridges/host/native_messaging.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/mman.h>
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

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
double statusKB(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size()));
    }
    return -1;
}

// Starts the peak resident size afresh from what is resident now (Linux 4.0
// and later), so the peak read later belongs to what ran since.
bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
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
// With `measureMemory`, the counter peakGrowthMB tells how far the saves
// alone raised the resident size above where it stood once the setup was
// done and its own copies of the page were freed.
void hostSave(benchmark::State& state, qsizetype markdownSize, bool measureMemory = false)
{
    QTemporaryDir container;
    qputenv("QUILLMAR_GROUP_CONTAINER", container.path().toUtf8());
    // A fixed moment gives the same id every time, and the file is removed
    // between rounds, so every round writes into the same small Inbox.
    FakeClock clock(QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));

    QJsonObject message{{QStringLiteral("markdown"), pageMarkdown(markdownSize)},
                        {QStringLiteral("url"), QStringLiteral("https://example.com/harbour")},
                        {QStringLiteral("title"), QStringLiteral("A Quiet Morning")},
                        {QStringLiteral("siteName"), QStringLiteral("The Harbour Times")},
                        {QStringLiteral("publishedTime"), QStringLiteral("2023-11-14T07:00:00Z")}};
    QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const qsizetype bodySize = body.size();
    const std::uint32_t length = std::uint32_t(bodySize);
    const int in = descriptorHolding(QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + body);
    const int out = descriptorHolding({});
    message = {};
    body = {};

    double startKB = 0;
    if (measureMemory) {
        if (!resetPeakResident()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            return;
        }
        startKB = statusKB("VmRSS");
    }

    for (auto _ : state) {
        ::lseek(in, 0, SEEK_SET);
        ::lseek(out, 0, SEEK_SET);
        std::optional<bridge::HeldUtf8Message> received = bridge::readHeldMessage(in);
        const bridge::BridgeReply reply = bridge::saveFromHost(std::move(*received), bridge::Durability::Unsynced);
        if (!reply.ok || !bridge::writeReply(out, reply.toJson())) {
            state.SkipWithError("the page was not saved");
            break;
        }
        state.PauseTiming();
        QDir(container.path() + QStringLiteral("/Inbox")).removeRecursively();
        state.ResumeTiming();
    }
    if (measureMemory)
        state.counters["peakGrowthMB"] = (statusKB("VmHWM") - startKB) / 1024.0;
    state.SetBytesProcessed(state.iterations() * bodySize);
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
// linear in time, and its memory near the frame's own size, as the Markdown
// is decoded and written in the buffer the frame was read into.
void BM_HostSaveLarge(benchmark::State& state)
{
    hostSave(state, 50 * 1024 * 1024, true);
}
BENCHMARK(BM_HostSaveLarge)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
