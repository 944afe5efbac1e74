#include "saving/state/kept_pictures.h"

#include "platform/files.h"
#include "platform/http.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <utility>

namespace quillmar {
namespace {

const QString kScheme = QStringLiteral("quillmar-file:Originals/");

// Any link into Originals, titled or not: the names a run must not write over.
const QRegularExpression& linkedOriginalPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(quillmar-file:Originals/([^)\s"]+))"));
    return pattern;
}

QString originalsFolder(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Originals"));
}

// Only "<id>-i<n>.jpg" is this article's own kept picture.
bool isKeptPictureOf(const QString& name, const QString& id)
{
    static const QRegularExpression tail(QStringLiteral(R"(^-i[0-9]+\.jpg\z)"));
    return name.startsWith(id) && tail.match(QStringView(name).mid(id.size())).hasMatch();
}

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

// Chooses the file numbers of one run: a link's position when its name is
// free, else a number past every number the body links, so a later run over a
// body that still links kept pictures never writes over one of them.
class Numbering {
public:
    Numbering(const QString& id, const QString& body) : m_id(id)
    {
        const QString prefix = id + QStringLiteral("-i");
        auto matches = linkedOriginalPattern().globalMatch(body);
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            m_taken.insert(name);
            if (name.startsWith(prefix) && name.endsWith(QLatin1String(".jpg"))) {
                bool ok = false;
                const int n = name.mid(prefix.size(), name.size() - prefix.size() - 4).toInt(&ok);
                if (ok)
                    m_spare = std::max(m_spare, n + 1);
            }
        }
    }

    QString take(int position)
    {
        QString name = keptPictureFileName(m_id, position);
        while (m_taken.contains(name))
            name = keptPictureFileName(m_id, m_spare++);
        m_taken.insert(name);
        return name;
    }

private:
    QString m_id;
    QSet<QString> m_taken;
    int m_spare = kPicturesPerRun + 1;
};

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

QCoro::Task<> keepAndApply(Article article, QString folder, ApplyKeptPictures apply)
{
    const auto body = co_await keepPictures(article, folder);
    if (body && apply)
        apply(article, *body);
}

} // namespace

const QRegularExpression& remotePicturePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(!\[[^\]]*\]\((https?://[^)\s]+)(?:\s+"[^"]*")?\))re"));
    return pattern;
}

const QRegularExpression& keptPicturePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(!\[([^\]]*)\]\(quillmar-file:Originals/([^)\s]+)\s+"(https?://[^"]+)"\))re"));
    return pattern;
}

bool hasRemotePictures(const QString& body)
{
    return remotePicturePattern().match(body).hasMatch();
}

QString keptPictureFileName(const QString& id, int number)
{
    return id + QStringLiteral("-i") + QString::number(number) + QStringLiteral(".jpg");
}

QCoro::Task<std::optional<QByteArray>> fetchPicture(QUrl address)
{
    HttpRequest request;
    request.url = std::move(address);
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
    Numbering numbering(article.id, article.body);
    QList<Replacement> replacements;
    for (int i = 0; i < links.size(); ++i) {
        const QUrl address(addresses[i], QUrl::StrictMode);
        if (!address.isValid() || address.host().isEmpty())
            continue;
        if (run.superseded())
            co_return std::nullopt;
        auto bytes = co_await fetchPicture(address);
        if (!bytes)
            continue;
        const QString name = numbering.take(i + 1);
        const QString path = QDir(originals).filePath(name);
        // Decoding, encoding and writing stay off the calling thread; one
        // picture at a time, its bytes released when the step ends.
        // The future is made in a statement of its own: GCC 12 mishandles the
        // captures of a lambda made inside a co_await expression.
        QFuture<bool> storing = QtConcurrent::run(
            [picture = std::move(*bytes), path, token = run.token()]() {
                return !token->superseded && storePicture(picture, path);
            });
        bytes.reset();
        const bool stored = co_await storing;
        if (!stored)
            continue;
        replacements.append({links[i].first, links[i].second,
                             kScheme + name + QStringLiteral(" \"")
                                 + QString::fromUtf8(address.toEncoded()) + QLatin1Char('"')});
    }
    if (replacements.isEmpty() || run.superseded())
        co_return std::nullopt;
    co_return applied(article.body, replacements);
}

std::optional<QString> restorePictureLinks(const Article& article, const QString& folder)
{
    QList<QRegularExpressionMatch> found;
    auto matches = keptPicturePattern().globalMatch(article.body);
    while (matches.hasNext())
        found.append(matches.next());
    if (found.isEmpty())
        return std::nullopt;

    const QDir originals(originalsFolder(folder));
    QList<Replacement> replacements;
    for (const auto& match : found) {
        const QString name = match.captured(2);
        // The body may have come from another machine or an old import: it
        // can link another article's pictures or an original in this form.
        // Those files are theirs; only this article's own copies go.
        if (isKeptPictureOf(name, article.id))
            QFile::remove(originals.filePath(name));
        replacements.append({match.capturedStart(0), match.capturedEnd(0),
                             QStringLiteral("![") + match.captured(1) + QStringLiteral("](")
                                 + match.captured(3) + QLatin1Char(')')});
    }
    return applied(article.body, replacements);
}

void deleteKeptPictures(const QString& id, const QString& folder)
{
    const QDir originals(originalsFolder(folder));
    const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(id)
                                 + QStringLiteral(R"(-i[0-9]+\.jpg$)"));
    const auto names = originals.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (own.match(name).hasMatch())
            QFile::remove(originals.filePath(name));
    }
}

bool wantsKeptPictures(const Article& article)
{
    return !article.arriving && article.url.scheme().startsWith(QLatin1String("http"))
        && hasRemotePictures(article.body);
}

std::optional<Article> keptPicturesResult(const std::optional<Article>& current,
                                          const Article& started,
                                          const QString& keptBody)
{
    if (!current)
        return std::nullopt;
    if (current->arriving)
        return current;
    // The run rewrote the body it started from. A body replaced meanwhile
    // (fetched again, repaired, restored) is newer and wins; its own run keeps
    // its pictures.
    if (current->body != started.body)
        return std::nullopt;
    Article changed = *current;
    changed.body = keptBody;
    return changed;
}

void startKeepingPicturesOf(Article article, QString folder, ApplyKeptPictures apply)
{
    // Runs on by itself; the returned task is not awaited.
    (void)keepAndApply(std::move(article), std::move(folder), std::move(apply));
}

QCoro::Task<> keepPicturesInTurn(QList<Article> articles, QString folder, ApplyKeptPictures apply)
{
    for (const Article& article : articles)
        co_await keepAndApply(article, folder, apply);
}

} // namespace quillmar
