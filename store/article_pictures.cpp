#include "store/article_pictures.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>

namespace quillmar {
namespace {

const QString kKeptScheme = QStringLiteral("quillmar-file:Originals/");

// Any link into Originals, titled or not: the names a run must not write over.
const QRegularExpression& linkedOriginalPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(quillmar-file:Originals/([^)\s"]+))"));
    return pattern;
}

// Group 1 is n when the name is "<id>-i<n>.jpg"; no match for any other name.
// `name` must outlive the answer.
QRegularExpressionMatch keptPictureMatch(const QString& name, const QString& id)
{
    static const QRegularExpression tail(QStringLiteral(R"(^-i([0-9]+)\.jpg\z)"));
    if (!name.startsWith(id))
        return {};
    return tail.match(QStringView(name).mid(id.size()));
}

bool isKeptPictureOf(const QString& name, const QString& id)
{
    return keptPictureMatch(name, id).hasMatch();
}

// The importers' own picture names. The whole name must match: an article
// saved the same day whose id merely begins with "<id>-n", "-e" or "-p" (say
// "<id>-paris") has files of its own here, as has an imported article
// "<id>-n2" with its original "<id>-n2.pdf", and none of them may go with
// this one. The originals' own extensions are therefore never a picture's.
bool isImportedPictureOf(const QString& name, const QString& id)
{
    static const QRegularExpression tail(QStringLiteral(R"(^-(?:[ne]\d+\.([a-z0-9]+)|p\d+\.jpg)\z)"));
    if (!name.startsWith(id))
        return false;
    const QRegularExpressionMatch match = tail.match(QStringView(name).mid(id.size()));
    if (!match.hasMatch())
        return false;
    static const QStringList originals = {QStringLiteral("md"), QStringLiteral("epub"), QStringLiteral("pdf")};
    return !originals.contains(match.captured(1));
}

void removeFilesOf(const QString& id, const QString& folder, bool (*belongs)(const QString&, const QString&))
{
    const QDir originals(originalsFolder(folder));
    // A folder that cannot be listed lists nothing.
    const QStringList names = originals.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (belongs(name, id))
            QFile::remove(originals.filePath(name));
    }
}

// Whether `text` holds `needle`. Qt's search for a text goes character by
// character, while its search for one character is vectorised: a body that
// holds no picture is passed over at the speed of the second, since the
// needles' first characters are rare in prose.
bool holds(QStringView text, QStringView needle)
{
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = text.indexOf(first); at >= 0 && at <= last; at = text.indexOf(first, at + 1)) {
        if (text.sliced(at + 1, rest.size()) == rest)
            return true;
    }
    return false;
}

} // namespace

QString originalsFolder(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Originals"));
}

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
    // Most bodies hold no picture at all: a plain search rules them out
    // before the pattern runs (every match holds this text).
    return holds(body, u"![") && holds(body, u"](http") && remotePicturePattern().match(body).hasMatch();
}

bool hasKeptPictures(const QString& body)
{
    return holds(body, kKeptScheme) && keptPicturePattern().match(body).hasMatch();
}

bool wantsKeptPictures(const Article& article)
{
    return !article.arriving && article.url.scheme().startsWith(QLatin1String("http"))
        && hasRemotePictures(article.body);
}

QString keptPictureFileName(const QString& id, int number)
{
    return id + QStringLiteral("-i") + QString::number(number) + QStringLiteral(".jpg");
}

QString keptPictureTarget(const QString& fileName, const QUrl& address)
{
    return kKeptScheme + fileName + QStringLiteral(" \"") + QString::fromUtf8(address.toEncoded()) + QLatin1Char('"');
}

KeptPictureNames::KeptPictureNames(const QString& id, const QString& body, int runLength)
    : m_id(id), m_spare(runLength + 1)
{
    auto matches = linkedOriginalPattern().globalMatch(body);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        m_taken.insert(name);
        bool ok = false;
        const int number = keptPictureMatch(name, id).captured(1).toInt(&ok);
        if (ok)
            m_spare = std::max(m_spare, number + 1);
    }
}

QString KeptPictureNames::take(int position)
{
    QString name = keptPictureFileName(m_id, position);
    while (m_taken.contains(name))
        name = keptPictureFileName(m_id, m_spare++);
    m_taken.insert(name);
    return name;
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
    QString body = article.body;
    // Last to first, so the earlier ranges stay where they were found.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QRegularExpressionMatch& match = *it;
        // The body may have come from another machine or an old import: it
        // can link another article's pictures or an original in this form.
        // Those files are theirs; only this article's own copies go.
        if (isKeptPictureOf(match.captured(2), article.id))
            QFile::remove(originals.filePath(match.captured(2)));
        body.replace(match.capturedStart(0), match.capturedLength(0),
                     QStringLiteral("![") + match.captured(1) + QStringLiteral("](") + match.captured(3)
                         + QLatin1Char(')'));
    }
    return body;
}

void deleteKeptPictures(const QString& id, const QString& folder)
{
    removeFilesOf(id, folder, isKeptPictureOf);
}

void deleteImportedPictures(const QString& id, const QString& folder)
{
    removeFilesOf(id, folder, isImportedPictureOf);
}

void deletePicturesOf(const QSet<QString>& keptOf, const QSet<QString>& importedOf, const QString& folder)
{
    if (keptOf.isEmpty() && importedOf.isEmpty())
        return;
    const QDir originals(originalsFolder(folder));
    const QStringList names = originals.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // Every picture name ends in "-<letter><number>.<extension>" after
        // its article's id, with no other hyphen: the id is what comes
        // before the last one.
        const qsizetype hyphen = name.lastIndexOf(u'-');
        if (hyphen <= 0)
            continue;
        const QString id = name.left(hyphen);
        if ((keptOf.contains(id) && isKeptPictureOf(name, id))
            || (importedOf.contains(id) && isImportedPictureOf(name, id)))
            QFile::remove(originals.filePath(name));
    }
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

} // namespace quillmar
