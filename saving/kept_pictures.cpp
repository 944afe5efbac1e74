#include "saving/kept_pictures.h"

#include "platform/address.h"
#include "platform/background_work.h"
#include "platform/files.h"
#include "platform/http.h"
#include "store/article_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace quillmar {
namespace {

struct Replacement {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};

QString applied(QString body, const QList<Replacement>& replacements)
{
    // Last to first, so the earlier ranges stay where they were found.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        body.replace(it->start, it->end - it->start, it->text);
    return body;
}

bool storePicture(const QByteArray& bytes, const QString& path)
{
    const auto jpeg = jpegThumbnail(bytes);
    return jpeg && writeFileAtomically(path, *jpeg);
}

// One keeping run of one article. A newer run of the same article (its body
// fetched again or repaired, say) supersedes it: the older run stops before
// its next download and writes no more files, so it can never write over a
// picture the newer body links.
struct RunToken {
    std::atomic<bool> superseded{false};
};

// Main thread only: keepPictures starts there.
QHash<QString, std::weak_ptr<RunToken>>& runningRuns()
{
    static QHash<QString, std::weak_ptr<RunToken>> runs;
    return runs;
}

class RunRegistration {
public:
    explicit RunRegistration(QString key) : m_key(std::move(key)), m_token(std::make_shared<RunToken>())
    {
        auto& slot = runningRuns()[m_key];
        if (const auto older = slot.lock())
            older->superseded = true;
        slot = m_token;
    }
    ~RunRegistration()
    {
        const auto it = runningRuns().find(m_key);
        if (it != runningRuns().end() && it->lock() == m_token)
            runningRuns().erase(it);
    }
    RunRegistration(const RunRegistration&) = delete;
    RunRegistration& operator=(const RunRegistration&) = delete;

    bool superseded() const { return m_token->superseded; }
    std::shared_ptr<RunToken> token() const { return m_token; }

private:
    QString m_key;
    std::shared_ptr<RunToken> m_token;
};

QCoro::Task<> keepAndApply(Article article, QString folder, Library::KeptBody apply)
{
    const auto body = co_await keepPictures(article, folder);
    if (body && apply)
        apply(article, *body);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> fetchPicture(QUrl address, AddressTest allowed)
{
    HttpRequest request;
    request.url = std::move(address);
    request.allowed = std::move(allowed);
    request.timeoutMs = kPictureTimeoutMs;
    request.maxBytes = kPictureMaxBytes;
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*")});
    auto answer = co_await fetch(std::move(request));
    if (!answer.ok())
        co_return std::nullopt;
    HttpResponse response = std::move(answer).value();
    if (response.status < 200 || response.status > 299 || response.body.isEmpty()
        || response.body.size() > kPictureMaxBytes)
        co_return std::nullopt;
    co_return std::move(response.body);
}

std::optional<QByteArray> jpegThumbnail(const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < kPictureMinSide || size.height() < kPictureMinSide)
        return std::nullopt;
    const int largest = std::max(size.width(), size.height());
    if (largest > kPictureMaxSide) {
        // Decoding at the stored size keeps a large picture's full pixels out
        // of memory where the format allows it.
        const double scale = double(kPictureMaxSide) / largest;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                   std::max(1, int(std::lround(size.height() * scale)))));
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;

    // Transparent parts become white rather than the black JPEG would give.
    // An opaque picture needs no second canvas: a decoded JPEG already is
    // one, and a fresh full-size buffer is the dearest step of keeping.
    QImage flat;
    if (picture.hasAlphaChannel()) {
        flat = QImage(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    } else {
        flat = picture.convertToFormat(QImage::Format_RGB32);
    }

    QBuffer encoded;
    if (!encoded.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&encoded, "jpeg");
    writer.setQuality(kPictureJpegQuality);
    if (!writer.write(flat))
        return std::nullopt;
    return encoded.buffer();
}

QCoro::Task<std::optional<QString>> keepPictures(Article article, QString folder)
{
    QList<std::pair<qsizetype, qsizetype>> links;   // group 1 up to the closing bracket
    QStringList addresses;
    auto matches = remotePicturePattern().globalMatch(article.body);
    while (matches.hasNext() && links.size() < kPicturesPerRun) {
        const auto match = matches.next();
        // The address and any title of the link's own: the kept link carries
        // the web address as its only title, so it can be found again.
        links.append({match.capturedStart(1), match.capturedEnd(0) - 1});
        addresses.append(match.captured(1));
    }
    if (links.isEmpty())
        co_return std::nullopt;

    const QString originals = originalsFolder(folder);
    QDir().mkpath(originals);

    const RunRegistration run(QDir(originals).filePath(article.id));
    // The body is the page's text, not the person's: whoever saved it, its
    // pictures on this machine or its network are fetched only from the
    // article's own site (scheme, host and port), redirects included, as the
    // reader shows them. A page of the web cannot make the keeper ask a
    // router or a local service for anything.
    const AddressTest allowed = automaticAddressTest({webOrigin(article.url)});
    KeptPictureNames names(article.id, article.body, kPicturesPerRun);
    QList<Replacement> replacements;
    for (int i = 0; i < links.size(); ++i) {
        const QUrl address(addresses[i], QUrl::StrictMode);
        if (!address.isValid() || address.host().isEmpty())
            continue;
        if (run.superseded())
            co_return std::nullopt;
        auto bytes = co_await fetchPicture(address, allowed);
        if (!bytes)
            continue;
        const QString name = names.take(i + 1);
        const QString path = QDir(originals).filePath(name);
        // Decoding, encoding and writing stay off the calling thread; one
        // picture at a time, its bytes released when the step ends.
        // The future is made in a statement of its own: GCC 12 mishandles the
        // captures of a lambda made inside a co_await expression.
        QFuture<bool> storing = QtConcurrent::run(
            &backgroundPool(), [picture = std::move(*bytes), path, token = run.token()]() {
                return !token->superseded && storePicture(picture, path);
            });
        bytes.reset();
        const bool stored = co_await storing;
        if (!stored)
            continue;
        replacements.append({links[i].first, links[i].second, keptPictureTarget(name, address)});
    }
    if (replacements.isEmpty() || run.superseded())
        co_return std::nullopt;
    co_return applied(article.body, replacements);
}

QCoro::Task<> keepPicturesInTurn(QList<Article> articles, QString folder, Library::KeptBody apply)
{
    for (const Article& article : articles)
        co_await keepAndApply(article, folder, apply);
}

void connectPictureKeeping(Library& library)
{
    library.hooks().keepPictures = [](const QList<Article>& articles, const QString& folder,
                                      const Library::KeptBody& apply) {
        // Not awaited: the run goes on by itself on the event loop.
        (void)keepPicturesInTurn(articles, folder, apply);
    };
}

} // namespace quillmar
