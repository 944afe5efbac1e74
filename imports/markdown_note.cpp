/*
 * Reads a Markdown note into an ImportedNote: header fields, tags, title, marked passages, local
 * pictures and a cleaned body. importNoteBytes drives the steps, and their order matters: line
 * ends are normalised before the header is split off, the title is settled before a repeated
 * heading is removed, and Obsidian forms are rewritten before marks and picture references are
 * looked for. NotePictureSearch resolves the references and keeps its folder walks, so one object
 * serves a whole note. Separate checks tell, without importing, whether a note's pictures are out
 * of reach.
 */
#include "imports/markdown_note.h"

#include "imports/import_text.h"
#include "imports/scan_text.h"
#include "platform/files.h"
#include "platform/text.h"
#include "store/article.h"
#include "store/article_file.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace quillmar {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr int kEntriesPerPass = 4000;

QString trimQuotes(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (start < end && quote(text[start]))
        ++start;
    while (end > start && quote(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// Trimmed of blanks, then of straight quotes: how header values are written.
QString headerValue(QStringView text)
{
    return trimQuotes(trimBlanks(text));
}

struct Header {
    QHash<QString, QString> fields;
    QStringList tagItems;
};

// The header block and the body after it; no header when the block is not
// closed.
std::pair<Header, QString> splitHeader(const QString& text)
{
    Header header;
    if (!text.startsWith(QLatin1String("---\n")))
        return {header, text};
    const qsizetype close = text.indexOf(QLatin1String("\n---\n"), 4);
    if (close < 0)
        return {header, text};
    const QString block = text.mid(4, close - 4);
    QString lastKey;
    for (const QStringView raw : QStringView(block).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = trimBlanks(raw);
        // A list item belongs to the tags only while "tags" is the latest key read; under another
        // key it falls through and is handled like an ordinary line.
        if (line.startsWith(QLatin1String("- ")) && lastKey == u"tags") {
            header.tagItems << headerValue(line.mid(2));
            continue;
        }
        // The first colon splits the line, so "title: Dune: Part One" keeps "Dune: Part One". Keys
        // are lower-cased for lookup, and a repeated key replaces the earlier value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        lastKey = line.left(colon).toString().toLower();
        header.fields.insert(lastKey, headerValue(line.mid(colon + 1)));
    }
    return {header, text.mid(close + 5)};
}

// The spans of one Obsidian double-bracket form: "[[" (or "![[") up to the
// first "]", which must be followed by a second "]".
struct Bracketed {
    qsizetype start;
    qsizetype end;
    QStringView inner;
};

// Replaces each bracketed span for which `accept` answers a text and leaves the others as they
// stand. `copied` marks how far the input has reached `out`; since a refused span does not move
// it, the skipped text is carried over with the next replacement or at the end.
template <typename Accept>
QString replaceBracketed(const QString& text, QStringView opening, Accept accept)
{
    QString out;
    auto closing = detail::nextOfChar(text, u']');
    qsizetype copied = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(opening, from);
        if (start < 0)
            break;
        const qsizetype innerStart = start + opening.size();
        const qsizetype close = closing.from(innerStart);
        if (close < 0)
            break;
        std::optional<QString> replacement;
        // In "[[a]b]]" the first "]" is followed by "b", so the span is refused and the search
        // resumes one character on.
        if (close + 1 < text.size() && text[close + 1] == u']')
            replacement = accept(QStringView(text).mid(innerStart, close - innerStart));
        if (!replacement) {
            from = start + 1;
            continue;
        }
        out += QStringView(text).mid(copied, start - copied);
        out += *replacement;
        copied = close + 2;
        from = copied;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// "![[photo.png|300]]" -> "![](<photo.png>)"
QString convertEmbeds(const QString& body)
{
    return replaceBracketed(body, u"![[", [](QStringView inner) -> std::optional<QString> {
        const qsizetype bar = inner.indexOf(u'|');
        const QStringView target = bar < 0 ? inner : inner.left(bar);
        if (target.isEmpty())
            return std::nullopt;
        // The angle brackets let a target with spaces stand as one Markdown address.
        return QStringLiteral("![](<") + target.toString() + QStringLiteral(">)");
    });
}

// "[[Page|alias]]" -> "alias"
QString convertAliasLinks(const QString& body)
{
    return replaceBracketed(body, u"[[", [](QStringView inner) -> std::optional<QString> {
        const qsizetype bar = inner.indexOf(u'|');
        if (bar < 1 || bar + 1 >= inner.size())
            return std::nullopt;
        return inner.mid(bar + 1).toString();
    });
}

// "[[Page#Heading]]" -> "Page"
QString convertLinks(const QString& body)
{
    return replaceBracketed(body, u"[[", [](QStringView inner) -> std::optional<QString> {
        const qsizetype hash = inner.indexOf(u'#');
        const QStringView target = hash < 0 ? inner : inner.left(hash);
        if (target.isEmpty())
            return std::nullopt;
        return target.toString();
    });
}

// The order is needed. Comments go first so that nothing inside them is converted. Embeds precede
// links, since the link search would also find the "[[" inside "![[photo.png]]" and leave
// "!photo.png"; alias links precede plain ones, which would keep "Page|alias" whole. A callout ">
// [!note]- Storm" becomes "> **Storm**"; one without a title becomes "> ****", which the last
// replacement cuts to ">".
QString convertBody(QString body)
{
    static const QRegularExpression comments(QStringLiteral("%%[\\s\\S]*?%%"), kUnicode);
    // A callout is one line: "\\s" there would run on into the next line and
    // take it for the callout's title.
    static const QRegularExpression callouts(
        QStringLiteral("(?m)^(>[^\\S\\n]*)\\[![a-zA-Z]+\\][+-]?[^\\S\\n]*(.*)$"), kUnicode);
    static const QRegularExpression untitled(QStringLiteral("(?m)^>[^\\S\\n]*\\*\\*\\*\\*[^\\S\\n]*$"), kUnicode);
    body.replace(comments, QString());
    body = convertEmbeds(body);
    body = convertAliasLinks(body);
    body = convertLinks(body);
    body.replace(callouts, QStringLiteral("\\1**\\2**"));
    body.replace(untitled, QStringLiteral(">"));
    return body;
}

// A "date" field settles the answer even when it cannot be parsed; "created" is consulted only
// when there is no "date" key.
std::optional<QDateTime> headerDate(const QHash<QString, QString>& fields)
{
    if (const auto it = fields.constFind(QStringLiteral("date")); it != fields.cend())
        return parseHeaderDate(*it);
    if (const auto it = fields.constFind(QStringLiteral("created")); it != fields.cend())
        return parseHeaderDate(*it);
    return std::nullopt;
}

bool isHidden(const char* name)
{
    return name[0] == '.';
}

// The added slash keeps "/notes2" from passing as inside "/notes". The root is a case of its own
// because adding a slash to it gives "//", which a clean path does not start with.
bool insideFolder(const QString& path, const QString& folder)
{
    return folder == u"/" || path == folder || path.startsWith(folder + u'/');
}

} // namespace

const QSet<QString>& noteExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("mdown"),
                                          QStringLiteral("mkd")};
    return extensions;
}

std::optional<QString> notePictureExtension(const QString& file)
{
    static const QSet<QString> pictures{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("avif"), QStringLiteral("heic"), QStringLiteral("bmp"),
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("svg")};
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        const QString extension = name.mid(dot + 1).toLower();
        if (pictures.contains(extension))
            return extension;
        return std::nullopt;
    }
    // Only a file that reads as a picture stands in without an extension:
    // a note naming "id_rsa" must not bring the key into the library.
    if (QImageReader::imageFormat(file).isEmpty())
        return std::nullopt;
    return QStringLiteral("png");
}

// Areas run from the note's folder outwards: for "/a/b/c" they are "/a/b/c", "/a/b" and "/a". The
// third one, with links resolved, is the bound that find holds each answer to; it is empty when
// that folder does not exist. Nothing is walked yet.
NotePictureSearch::NotePictureSearch(const QString& folder) : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
    QString root = m_folder;
    for (Area& area : m_areas) {
        area.root = root;
        root = QDir::cleanPath(root + QStringLiteral("/.."));
    }
    m_bound = QFileInfo(m_areas[2].root).canonicalFilePath();
}

// Builds, on first use, the area's index from file name to path, and answers the kept index
// afterwards. The flag is set before the walk, so an area that cannot be opened or that hits the
// cap is not walked again.
NotePictureSearch::Area& NotePictureSearch::walked(int pass)
{
    Area& area = m_areas[pass];
    if (area.walked)
        return area;
    area.walked = true;
    // Depth first, in the order the file system lists each folder; links
    // to folders are not followed and hidden entries are passed over.
    std::vector<QByteArray> folders{QFile::encodeName(area.root)};
    int entries = 0;
    while (!folders.empty() && entries < kEntriesPerPass) {
        const QByteArray folder = folders.back();
        folders.pop_back();
        DIR* dir = opendir(folder.constData());
        if (!dir)
            continue;
        std::vector<QByteArray> below;
        while (const dirent* entry = readdir(dir)) {
            if (isHidden(entry->d_name))
                continue;
            // Folders count towards the cap as well as files; hidden entries do not. The break
            // leaves only this listing, so closedir still runs, and the outer loop then stops on
            // the same count.
            if (++entries > kEntriesPerPass)
                break;
            const QByteArray path = folder + '/' + entry->d_name;
            unsigned char type = entry->d_type;
            // Some file systems do not report a type with the listing. lstat, unlike stat,
            // describes a link itself, so a link to a folder is not taken for a folder and
            // followed.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (lstat(path.constData(), &info) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                below.push_back(path);
                continue;
            }
            const QString name = QFile::decodeName(entry->d_name);
            if (!area.first.contains(name))
                area.first.insert(name, QFile::decodeName(path));
        }
        closedir(dir);
        // Reversed onto the stack so the first listed folder is walked first.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            folders.push_back(*it);
    }
    return area;
}

// Tries the name as a path first, then looks up its last part in each area, nearest first. A wider
// area is walked only when the nearer ones gave no acceptable file, so "img/a.png" with "a.png"
// lying beside the note costs one walk.
std::optional<QString> NotePictureSearch::find(const QString& name)
{
    if (name.isEmpty() || m_bound.isEmpty())
        return std::nullopt;
    auto acceptable = [this](const QString& path) -> bool {
        // Resolving links first means a path is judged by where it leads: a link or ".." that ends
        // outside m_bound is refused.
        const QString real = QFileInfo(path).canonicalFilePath();
        if (real.isEmpty() || !insideFolder(real, m_bound))
            return false;
        struct stat info {};
        if (stat(QFile::encodeName(real).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        if (info.st_size > kNotePictureMaxBytes)
            return false;
        return notePictureExtension(path).has_value();
    };
    const QString direct = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : m_folder + u'/' + name);
    if (acceptable(direct))
        return direct;
    const QString last = name.section(u'/', -1);
    if (last.isEmpty() || last == u"." || last == u"..")
        return std::nullopt;
    for (int pass = 0; pass < 3; ++pass) {
        const Area& area = walked(pass);
        const auto it = area.first.constFind(last);
        if (it != area.first.cend() && acceptable(*it))
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> findNotePicture(const QString& name, const QString& folder)
{
    NotePictureSearch search(folder);
    return search.find(name);
}

ImportedNote importNoteBytes(const QByteArray& bytes, const QString& path)
{
    QString text = isValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    // splitHeader expects "---" as the very first characters and bare newlines, so paired line
    // ends and byte-order marks must be dealt with before it is called.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.remove(QChar(0xFEFF));

    auto [header, body] = splitHeader(text);
    QStringList tagItems = header.tagItems;
    // Tags written on one line lose outer brackets and are split at commas and spaces: [travel,
    // "sea food"] gives travel, sea and food. They join the items listed under the key.
    const QString inlineTags = header.fields.value(QStringLiteral("tags"));
    if (!inlineTags.isEmpty()) {
        qsizetype start = 0;
        qsizetype end = inlineTags.size();
        while (start < end && (inlineTags[start] == u'[' || inlineTags[start] == u']'))
            ++start;
        while (end > start && (inlineTags[end - 1] == u'[' || inlineTags[end - 1] == u']'))
            --end;
        static const QRegularExpression separators(QStringLiteral("[, ]"));
        for (const QString& piece : inlineTags.mid(start, end - start).split(separators, Qt::SkipEmptyParts))
            tagItems << headerValue(piece);
    }

    ImportedNote note;
    note.title = header.fields.value(QStringLiteral("title"));
    if (note.title.isEmpty()) {
        static const QRegularExpression heading(QStringLiteral("(?m)^#\\s+(.+)$"), kUnicode);
        const QRegularExpressionMatch match = heading.match(body);
        // Without a title in the header, the first "# " heading serves, but only if nothing except
        // white space stands before it; it then leaves the body.
        if (match.hasMatch() && body.left(match.capturedStart()).trimmed().isEmpty()) {
            static const QRegularExpression marker(QStringLiteral("^#\\s+"), kUnicode);
            note.title = match.captured(0).remove(marker);
            body.remove(match.capturedStart(), match.capturedLength());
        }
    }
    if (note.title.isEmpty())
        note.title = QFileInfo(path).completeBaseName();

    // A title from the header may be repeated as the body's first heading. With the title Dune, a
    // body opening with the line "# dune" loses that line, as case is ignored; a different heading
    // stays.
    static const QRegularExpression repeated(QStringLiteral("^\\s*#\\s+(.+)\\n"), kUnicode);
    if (const QRegularExpressionMatch match = repeated.match(body); match.hasMatch()) {
        static const QRegularExpression marker(QStringLiteral("^\\s*#\\s+"), kUnicode);
        const QString heading = match.captured(0).remove(marker).trimmed().toLower();
        if (heading == headerValue(note.title).toLower())
            body.remove(match.capturedStart(), match.capturedLength());
    }

    body = convertBody(body);

    static const QRegularExpression marks(QStringLiteral("==([^=\\n]+)=="), kUnicode);
    // The marked texts are collected before the "==" signs are removed, as they cannot be found
    // afterwards: "==sea==" adds sea to note.marked and leaves sea in the body. A mark cannot span
    // lines or hold "=".
    for (auto it = marks.globalMatch(body); it.hasNext();)
        note.marked << it.next().captured(1);
    body.replace(marks, QStringLiteral("\\1"));

    // Shared by the note's references, so each area is walked at most once for them together.
    NotePictureSearch search(QFileInfo(path).absolutePath());
    for (const NotePictureReference& reference : notePictureReferences(body)) {
        const QString name = reference.name(body).toString();
        if (name.startsWith(QLatin1String("http")) || name.startsWith(QLatin1String("data:")))
            continue;
        // The file is looked up under the decoded name, "my%20photo.png" as "my photo.png", but
        // the name is recorded undecoded so that it still matches the body.
        const QString decoded = decodePercentEscapes(name).value_or(name);
        if (const std::optional<QString> file = search.find(decoded))
            note.pictures.append({name, *file});
    }

    for (const QString& item : std::as_const(tagItems)) {
        if (const std::optional<QString> tag = normalizeTag(item))
            note.tags << *tag;
    }
    note.title = headerValue(note.title);
    // An "author" key, even an empty one, keeps "by" from being used.
    if (const auto it = header.fields.constFind(QStringLiteral("author")); it != header.fields.cend()) {
        if (!it->isEmpty())
            note.author = *it;
    } else if (const QString by = header.fields.value(QStringLiteral("by")); !by.isEmpty()) {
        note.author = by;
    }
    note.body = body.trimmed();
    note.written = headerDate(header.fields);
    return note;
}

std::optional<ImportedNote> importNote(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kNoteMaxBytes);
    if (!bytes)
        return std::nullopt;
    return importNoteBytes(*bytes, path);
}

// Finds what the pattern below matches, in order and without overlaps. The offsets index `body`,
// so they hold only while that text is unchanged; an angled address's span includes its "<" and
// ">".
QList<NotePictureReference> notePictureReferences(QStringView body)
{
    // !\[[^\]]*\]\((?:<([^>]+)>|([^)\s]+))(?:\s+"[^"]*")?\)
    QList<NotePictureReference> found;
    auto closeBracket = detail::nextOfChar(body, u']');
    auto closeAngle = detail::nextOfChar(body, u'>');
    auto bareEnd = detail::NextOf(body, [](QChar c) { return c == u')' || c.isSpace(); });
    // The optional title: white space, a quoted text, then the closing
    // parenthesis. Answers the position after that parenthesis, or -1.
    auto closing = [&body](qsizetype at) -> qsizetype {
        if (at < body.size() && body[at] == u')')
            return at + 1;
        qsizetype i = at;
        while (i < body.size() && body[i].isSpace())
            ++i;
        if (i == at || i >= body.size() || body[i] != u'"')
            return -1;
        const qsizetype quote = body.indexOf(u'"', i + 1);
        if (quote < 0 || quote + 1 >= body.size() || body[quote + 1] != u')')
            return -1;
        return quote + 2;
    };
    qsizetype from = 0;
    while (true) {
        const qsizetype start = body.indexOf(QLatin1String("!["), from);
        if (start < 0)
            break;
        const qsizetype close = closeBracket.from(start + 2);
        if (close < 0)
            break;
        from = start + 1;
        const qsizetype open = close + 1;
        if (open >= body.size() || body[open] != u'(')
            continue;
        const qsizetype at = open + 1;
        if (at < body.size() && body[at] == u'<') {
            const qsizetype angle = closeAngle.from(at + 1);
            // Also false for -1, when no ">" follows. A failed angled reading falls through to the
            // bare one, so "![](<a)" is found with the address "<a".
            if (angle > at + 1) {
                if (const qsizetype end = closing(angle + 1); end >= 0) {
                    found.append({start, end, at, angle + 1, true});
                    from = end;
                    continue;
                }
            }
        }
        qsizetype bare = bareEnd.from(at);
        if (bare < 0)
            continue;
        if (bare > at) {
            if (const qsizetype end = closing(bare); end >= 0) {
                found.append({start, end, at, bare, false});
                from = end;
            }
        }
    }
    return found;
}

// True only when the note names a local picture and its folder cannot be listed; with a folder
// that opens the answer is false, pictures or not. An unreadable or non-UTF-8 note also gives
// false.
bool noteHasLocalPictures(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kNoteMaxBytes);
    if (!bytes || !isValidUtf8(*bytes))
        return false;
    const QString text = QString::fromUtf8(*bytes);
    if (!text.contains(QLatin1String("![[")) && !hasLocalPictureLink(text))
        return false;
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.isReadable())
        return true;
    DIR* listing = opendir(QFile::encodeName(folder.absolutePath()).constData());
    if (!listing)
        return true;
    closedir(listing);
    return false;
}

// Stops at the first reference that counts as local and does not check that the reference is
// closed: "![a](pic.png" is already enough.
bool hasLocalPictureLink(QStringView text)
{
    // !\[[^\]]*\]\(<?(?!https?:|data:)[^)\s>]+
    auto closeBracket = detail::nextOfChar(text, u']');
    auto local = [&text](qsizetype at) {
        if (at >= text.size())
            return false;
        const QStringView rest = text.mid(at);
        if (rest.startsWith(QLatin1String("http:")) || rest.startsWith(QLatin1String("https:"))
            || rest.startsWith(QLatin1String("data:")))
            return false;
        const QChar c = text[at];
        return c != u')' && c != u'>' && !c.isSpace();
    };
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(QLatin1String("!["), from);
        if (start < 0)
            return false;
        const qsizetype close = closeBracket.from(start + 2);
        if (close < 0)
            return false;
        from = start + 1;
        if (close + 1 >= text.size() || text[close + 1] != u'(')
            continue;
        const qsizetype at = close + 2;
        // The optional "<" may also be read as the address's first character.
        if ((at < text.size() && text[at] == u'<' && local(at + 1)) || local(at))
            return true;
    }
}

} // namespace quillmar
