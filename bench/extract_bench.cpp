// The shared page extractor on a typical article page served from 127.0.0.1,
// in one warm process. The settle delay is set to zero here only, so the
// figure is the extractor's own time: load, scripts, Markdown, blanking.
#include "saving/extractor.h"
#include "saving/page_source.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <optional>

namespace quillmar {
namespace {

// Measures how long the shared extractor takes to turn a local page into a result, and how the
// memory of this process and the renderer grows over many pages. A small server on the loopback
// address answers from the same event loop that the benchmark runs while it waits for each
// extraction. One extraction comes first, so that the renderer is running before the baselines are
// read; memory is read again after half the iterations and at the end. The extractor is shared by
// the process, so the measured run ends by putting the default timings back.
QByteArray typicalArticle()
{
    QByteArray page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<title>A Long Walk Along the Coast | Field Notes</title>"
                      "<meta property=\"og:site_name\" content=\"Field Notes\">"
                      "<meta name=\"author\" content=\"R. Hale\"><style>body{font:16px serif}</style></head><body>"
                      "<header><nav><a href=\"/\">Home</a> <a href=\"/archive\">Archive</a> <a href=\"/about\">About</a></nav></header>"
                      "<main><article><h1>A Long Walk Along the Coast</h1>";
    for (int section = 0; section < 6; ++section) {
        page += "<h2>Part " + QByteArray::number(section + 1) + "</h2>";
        for (int paragraph = 0; paragraph < 5; ++paragraph)
            page += "<p>The path followed the cliffs for miles, rising and falling with the land, and every turn "
                    "opened a new view of the sea below: grey water, white breakers, and the dark line of the "
                    "headland far ahead. <a href=\"/notes/" + QByteArray::number(paragraph) + "\">More notes</a> "
                    "were kept in a small book that grew damp in the rain and dried again by the fire.</p>";
        page += "<figure><img src=\"/pictures/" + QByteArray::number(section) + ".jpg\" alt=\"View " +
                QByteArray::number(section) + "\"><figcaption>The view from the path.</figcaption></figure>";
    }
    page += "<table><tr><th>Day</th><th>Miles</th></tr><tr><td>1</td><td>12</td></tr><tr><td>2</td><td>15</td></tr></table>"
            "</article></main><aside><h3>Related</h3><ul><li><a href=\"/a\">Another walk</a></li></ul></aside>"
            "<footer>&copy; Field Notes</footer></body></html>";
    return page;
}

// A minimal server: every path answers the article, pictures answer nothing.
class ArticleServer {
public:
    ArticleServer() : m_page(typicalArticle())
    {
        // One signal can stand for several connections, so the loop takes them until none is left.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so the bytes are gathered per socket and
                    // nothing is answered before the blank line that ends the headers.
                    m_pending[socket] += socket->readAll();
                    const QByteArray& request = m_pending[socket];
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Read before the entry is removed, because request refers to the bytes held
                    // in the hash and must not be used after the removal.
                    const bool picture = request.startsWith("GET /pictures/");
                    m_pending.remove(socket);
                    const QByteArray body = picture ? QByteArray() : m_page;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " +
                                  QByteArray(picture ? "image/jpeg" : "text/html; charset=utf-8") +
                                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // The connection closes only after the written answer has gone out, as Qt
                    // sends pending data first.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() then reads back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(int n) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/article/%2").arg(m_server.serverPort()).arg(n)); }

private:
    QByteArray m_page;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

QCoro::Task<std::optional<ExtractResult>> extractOnce(QUrl address)
{
    auto turn = extractInTurn(PageSource::shared(), address);
    std::optional<ExtractResult> result = co_await turn;
    co_return result;
}

// Resident memory in kB of a process, 0 when it cannot be read.
long residentKb(qint64 pid)
{
    // A pid of 0 means this process itself.
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS: 51200 kB" loses its six-character label and the blanks, and the first
    // word left, 51200, is the result.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void BM_ExtractPage(benchmark::State& state)
{
    Extractor::Timings timings;
    timings.settleMs = 0;
    Extractor::shared().setTimingsForTesting(timings);
    ArticleServer server;

    // The first extraction starts the renderer; it is not counted.
    int n = 0;
    if (!QCoro::waitFor(extractOnce(server.url(n++)))->ok()) {
        state.SkipWithError("the first extraction failed");
        return;
    }
    const long browserBefore = residentKb(0);
    const long rendererBefore = residentKb(Extractor::shared().pageForTesting()->renderProcessPid());

    // Memory is read again halfway: the first half includes the engine's
    // warm-up, the second half shows any growth per page.
    const int half = int(state.max_iterations / 2);
    long browserHalf = 0;
    long rendererHalf = 0;
    int failures = 0;
    for (auto _ : state) {
        const std::optional<ExtractResult> result = QCoro::waitFor(extractOnce(server.url(n++)));
        if (!result || !result->ok())
            ++failures;
        // n is 1 when the loop begins, so after the k-th extraction n - 1 is k. With 200
        // iterations half is 100, and memory is read once, after the hundredth.
        if (n - 1 == half) {
            browserHalf = residentKb(0);
            rendererHalf = residentKb(Extractor::shared().pageForTesting()->renderProcessPid());
        }
    }
    const long browserAfter = residentKb(0);
    const long rendererAfter = residentKb(Extractor::shared().pageForTesting()->renderProcessPid());
    state.counters["failures"] = failures;
    state.counters["browser_rss_first_half_kb"] = double(browserHalf - browserBefore);
    // If this process holds 300,000 kB before, 320,000 at the middle and 321,000 at the end, its
    // two counters show 20,000 and 1,000. A negative figure means that it shrank.
    state.counters["browser_rss_second_half_kb"] = double(browserAfter - browserHalf);
    state.counters["renderer_rss_first_half_kb"] = double(rendererHalf - rendererBefore);
    state.counters["renderer_rss_second_half_kb"] = double(rendererAfter - rendererHalf);
    Extractor::shared().setTimingsForTesting({});
}
// The count is fixed so that the halves are 100 pages each. Real time is used because the renderer
// works in a process of its own, whose work this thread's CPU time leaves out.
BENCHMARK(BM_ExtractPage)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillmar
