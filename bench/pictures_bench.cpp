// Keeping one article's pictures: 20 pictures of about 500 KB each served from
// 127.0.0.1, fetched, decoded, re-encoded and written one at a time. Besides
// the time, the counters give the process's peak resident memory during the
// runs and how far it rose above the resident memory before them.
#include "bench/library_fixture.h"
#include "bench/process_memory.h"
#include "platform/address.h"
#include "saving/kept_pictures.h"
#include "store/article_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QBuffer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace quillmar {
namespace {

constexpr int kPictures = 20;

// A photograph-like picture (noise over a gradient) of about 500 KB.
QByteArray photo()
{
    QImage image(1400, 1000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random->bounded(48));
            line[x] = qRgb((x / 6 + noise) & 0xff, (y / 4 + noise) & 0xff, (x + y) / 10 & 0xff);
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(82);
    writer.write(image);
    return buffer.buffer();
}

// Every path answers the same picture.
class PictureServer {
public:
    PictureServer() : m_picture(photo())
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.remove(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_picture.size()) + "\r\n\r\n");
                    socket->write(m_picture);
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(int n) const
    {
        return QStringLiteral("http://127.0.0.1:%1/pictures/%2.jpg").arg(m_server.serverPort()).arg(n);
    }
    qint64 pictureBytes() const { return m_picture.size(); }

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QByteArray m_picture;
};

using bench::statusKB;
using bench::resetPeakMemory;

void BM_KeepPictures(benchmark::State& state)
{
    // The server on 127.0.0.1 stands for a picture host on the web.
    const PublicHostsForTesting web({QStringLiteral("127.0.0.1")});
    PictureServer server;
    QTemporaryDir folder;
    Article article;
    article.id = QStringLiteral("2025-05-01-a-long-walk");
    article.url = QUrl(QStringLiteral("https://example.org/walk"));
    for (int n = 1; n <= kPictures; ++n)
        article.body += QStringLiteral("Paragraph %1.\n\n![View %1](%2)\n\n").arg(n).arg(server.url(n));

    // One untimed run warms the connection and the image plugins.
    benchmark::DoNotOptimize(QCoro::waitFor(keepPictures(article, folder.path())));
    const double before = statusKB("VmRSS");
    resetPeakMemory();
    for (auto _ : state) {
        const auto body = QCoro::waitFor(keepPictures(article, folder.path()));
        if (!body || hasRemotePictures(*body))
            state.SkipWithError("not every picture was kept");
    }
    const double peak = statusKB("VmHWM");
    state.counters["picture_KB"] = double(server.pictureBytes()) / 1024;
    state.counters["peak_rss_MB"] = peak / 1024;
    state.counters["rise_MB"] = (peak - before) / 1024;
    state.SetItemsProcessed(state.iterations() * kPictures);
    state.SetBytesProcessed(state.iterations() * kPictures * server.pictureBytes());
}
BENCHMARK(BM_KeepPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion alone, for one picture: what keeping costs besides the wire.
// The checks a start makes of every body, on the main thread: whether an
// article still has pictures to keep, and whether an archived one has kept
// pictures to give back. Most bodies hold no picture.
void BM_StartPictureChecks(benchmark::State& state)
{
    QStringList bodies;
    qint64 bytes = 0;
    for (int i = 0; i < 10000; ++i) {
        bodies << bench::fixtureArticle(i).body;
        bytes += bodies.back().size() * 2;
    }
    for (auto _ : state) {
        int found = 0;
        for (const QString& body : std::as_const(bodies))
            found += int(hasRemotePictures(body)) + int(hasKeptPictures(body));
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_StartPictureChecks)->Unit(benchmark::kMillisecond);

void BM_JpegThumbnail(benchmark::State& state)
{
    const QByteArray picture = photo();
    for (auto _ : state) {
        const auto stored = jpegThumbnail(picture);
        if (!stored)
            state.SkipWithError("the picture was not converted");
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillmar
