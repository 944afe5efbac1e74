#include "imports/epub_book.h"

#include "imports/import_text.h"
#include "imports/xml_tree.h"
#include "platform/background_work.h"
#include "platform/files.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmar {

namespace {

using Error = EPUBError::Code;

struct ManifestItem {
    QString path;
    QString type;
    QString props;
};

struct ContentsEntry {
    QString title;
    QString target;
};

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The chapter a contents target names: the part before its first "#", or,
// when that is empty, the part after it.
QString cutAtFragment(const QString& target)
{
    const qsizetype hash = target.indexOf(u'#');
    if (hash < 0)
        return target;
    if (hash > 0)
        return target.left(hash);
    return target.mid(1);
}

QString escapeBrackets(QString title)
{
    title.replace(u'[', QStringLiteral("\\["));
    title.replace(u']', QStringLiteral("\\]"));
    return title;
}

QString contentsLine(const QString& title, const QString& anchor)
{
    return QStringLiteral("- [") + escapeBrackets(title) + QStringLiteral("](#") + anchor + u')';
}

// One of the book's files read as text within the reading's limits.
class BookFiles {
public:
    BookFiles(const ZipArchive& archive, const EPUBLimits& limits) : m_archive(archive), m_limits(limits)
    {
        budget.left = limits.readingBytes;
    }

    std::optional<QString> text(const QString& name)
    {
        bool overLimit = false;
        std::optional<QString> text = readZipText(name, m_archive, m_limits.documentBytes, budget, &overLimit);
        if (overLimit)
            tooLarge = true;
        return text;
    }

    std::optional<XMLNode> xml(const QString& name)
    {
        const std::optional<QString> read = text(name);
        if (!read)
            return std::nullopt;
        return XMLNode::parse(*read);
    }

    ZipBudget budget;
    bool tooLarge = false;

private:
    const ZipArchive& m_archive;
    const EPUBLimits& m_limits;
};

qint64 spineBytes(const QStringList& chapterPaths, const ZipArchive& archive)
{
    qint64 total = 0;
    for (const QString& path : chapterPaths) {
        if (const ZipEntry* entry = findZipEntry(path, archive))
            total += entry->method == 0 ? entry->size : entry->full;
    }
    return total;
}

qint64 utf8Size(QStringView text)
{
    qint64 bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is four bytes, two for each half.
        bytes += u < 0x80 ? 1 : (u < 0x800 || c.isSurrogate()) ? 2 : 3;
    }
    return bytes;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The end of the tag that opens at `at` (just past its ">"), reading quoted
// attribute values whole; the text's end when it never closes.
qsizetype tagEnd(QByteArrayView html, qsizetype at)
{
    char quote = 0;
    for (qsizetype i = at + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

// Past the first "</name" at or after `from` and the ">" that closes it.
qsizetype pastClosing(QByteArrayView html, qsizetype from, QByteArrayView name)
{
    for (qsizetype i = from; i + 2 + name.size() <= html.size(); ++i) {
        if (html[i] == '<' && html[i + 1] == '/'
            && html.sliced(i + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return tagEnd(html, i);
    }
    return html.size();
}

// Whether the entity named (the text between "&" and ";") stands for a
// zero-width or format character. Spaces are left out: a no-break space
// written as a reference is how books set an empty line.
bool entityShowsNothing(QByteArrayView name)
{
    if (name.startsWith('#')) {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        bool number = false;
        const qulonglong code = name.sliced(hex ? 2 : 1).toULongLong(&number, hex ? 16 : 10);
        return number && code <= 0x10FFFF && showsNothing(char32_t(code)) && !QChar::isSpace(char32_t(code));
    }
    static constexpr std::string_view blanks[] = {"zwnj", "zwj", "lrm", "rlm", "shy", "NoBreak", "ZeroWidthSpace",
                                                  "InvisibleTimes", "af", "it", "ic"};
    return std::any_of(std::begin(blanks), std::end(blanks), [&name](std::string_view blank) {
        return name == QByteArrayView(blank.data(), qsizetype(blank.size()));
    });
}

// A tag name's hash, as the weighing keeps names: lower-cased FNV-1a.
constexpr quint32 nameHash(std::string_view name)
{
    quint32 hash = 2166136261u;
    for (const char n : name)
        hash = (hash ^ quint8(n >= 'A' && n <= 'Z' ? n + 32 : n)) * 16777619u;
    return hash;
}

template <std::size_t N>
bool among(quint32 hash, const std::array<quint32, N>& names)
{
    return std::find(names.begin(), names.end(), hash) != names.end();
}

} // namespace

MarkupWeight weighMarkup(QByteArrayView html)
{
    // Elements whose text the converter drops: raw text ones end at their
    // first closing tag; the others nest.
    static constexpr std::string_view rawText[] = {"script", "style", "title"};
    // A formula is written from what it shows: the source it carries and
    // the room it keeps for what it hides are not.
    static constexpr std::string_view nesting[] = {"nav", "template", "annotation", "annotation-xml", "mphantom"};
    static constexpr std::string_view voids[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                 "link", "meta", "param", "source", "track", "wbr"};
    // Elements that bound the scope in which a closing tag finds its
    // element, as the parser's tables and templates do.
    static constexpr std::array<quint32, 9> boundaries = {
        nameHash("table"), nameHash("td"), nameHash("th"), nameHash("caption"), nameHash("template"),
        nameHash("applet"), nameHash("object"), nameHash("marquee"), nameHash("html")};
    // Start tags that end an open paragraph.
    static constexpr std::array<quint32, 41> endParagraph = {
        nameHash("address"), nameHash("article"), nameHash("aside"), nameHash("blockquote"), nameHash("center"),
        nameHash("details"), nameHash("dialog"), nameHash("dir"), nameHash("div"), nameHash("dl"),
        nameHash("fieldset"), nameHash("figcaption"), nameHash("figure"), nameHash("footer"), nameHash("form"),
        nameHash("h1"), nameHash("h2"), nameHash("h3"), nameHash("h4"), nameHash("h5"), nameHash("h6"),
        nameHash("header"), nameHash("hgroup"), nameHash("hr"), nameHash("main"), nameHash("menu"),
        nameHash("nav"), nameHash("ol"), nameHash("p"), nameHash("pre"), nameHash("section"),
        nameHash("summary"), nameHash("table"), nameHash("ul"), nameHash("li"), nameHash("dd"), nameHash("dt"),
        nameHash("listing"), nameHash("xmp"), nameHash("plaintext"), nameHash("search")};
    static constexpr quint32 paragraph = nameHash("p");
    static constexpr std::array<quint32, 2> foreignRoots = {nameHash("math"), nameHash("svg")};
    // A start tag that ends an open element of its kind near the top, as
    // far down as one of `stops`: a list item another, a cell another.
    struct Implied {
        std::array<quint32, 2> names;
        std::array<quint32, 4> stops;
    };
    static constexpr Implied implied[] = {
        {{nameHash("li"), nameHash("li")}, {nameHash("ul"), nameHash("ol"), nameHash("menu"), nameHash("table")}},
        {{nameHash("dd"), nameHash("dt")}, {nameHash("dl"), nameHash("table"), nameHash("dl"), nameHash("dl")}},
        {{nameHash("tr"), nameHash("tr")}, {nameHash("table"), nameHash("table"), nameHash("table"), nameHash("table")}},
        {{nameHash("td"), nameHash("th")}, {nameHash("tr"), nameHash("table"), nameHash("tr"), nameHash("tr")}},
        {{nameHash("option"), nameHash("option")}, {nameHash("select"), nameHash("select"), nameHash("select"), nameHash("select")}},
        {{nameHash("a"), nameHash("a")}, {boundaries[0], boundaries[1], boundaries[2], boundaries[4]}},
    };
    qint64 bytes = 0;
    qint64 elements = 0;
    qint64 blank = 0;
    qint64 comments = 0;
    qint64 deepest = 0;
    qint64 depths = 0;
    // The open elements, to tell which end without text: a name's hash,
    // whether anything showed inside it and whether it bounds a scope.
    struct Open {
        quint32 name;
        bool shows;
        bool boundary;
    };
    std::vector<Open> open;
    // How many elements of a name are open in each scope (the count of
    // open boundaries below them), so a closing tag finds its element, or
    // finds there is none, without a walk down the open elements.
    std::unordered_map<quint64, qint32> inScope;
    qint64 scope = 0;
    std::unordered_map<quint32, qint32> openBoundaries;
    int foreign = 0; // open formulas and drawings, where "/>" closes an element
    const auto scoped = [](qint64 at, quint32 name) { return (quint64(at) << 32) | name; };
    const auto shows = [&open] {
        if (!open.empty())
            open.back().shows = true;
    };
    const auto push = [&](quint32 name) {
        const bool boundary = among(name, boundaries);
        ++inScope[scoped(scope, name)];
        open.push_back({name, false, boundary});
        if (boundary) {
            ++scope;
            ++openBoundaries[name];
        }
        if (among(name, foreignRoots))
            ++foreign;
        deepest = std::max(deepest, qint64(open.size()));
    };
    const auto close = [&] {
        const Open top = open.back();
        open.pop_back();
        if (top.boundary) {
            --scope;
            if (--openBoundaries[top.name] == 0)
                openBoundaries.erase(top.name);
        }
        if (const auto count = inScope.find(scoped(scope, top.name)); --count->second == 0)
            inScope.erase(count);
        if (among(top.name, foreignRoots))
            --foreign;
        if (!top.shows)
            ++blank;
        else if (!open.empty())
            open.back().shows = true;
    };
    // Closes the open elements down to the topmost of the name, and it.
    const auto closeTo = [&](quint32 name) {
        while (!open.empty()) {
            const bool last = open.back().name == name;
            close();
            if (last)
                break;
        }
    };
    QByteArray skipped; // the nesting element being passed over, lower-cased
    int depth = 0;
    qsizetype i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            // An entity may stand for a blank: it counts for nothing, and one
            // that stands for a character that shows nothing shows nothing.
            const qsizetype from = ++i;
            while (i < html.size() && (isAsciiLetter(html[i]) || (html[i] >= '0' && html[i] <= '9') || html[i] == '#'))
                ++i;
            if (!entityShowsNothing(html.sliced(from, i - from)))
                shows();
            if (i < html.size() && html[i] == ';')
                ++i;
            continue;
        }
        if (quint8(c) >= 0xC0) {
            // A character of several bytes counts only when it shows.
            const qsizetype length = quint8(c) >= 0xF0 ? 4 : quint8(c) >= 0xE0 ? 3 : 2;
            char32_t code = quint8(c) & (0x7F >> length);
            qsizetype k = 1;
            for (; k < length && i + k < html.size() && (quint8(html[i + k]) & 0xC0) == 0x80; ++k)
                code = (code << 6) | (quint8(html[i + k]) & 0x3F);
            if (k == length && code <= 0x10FFFF && showsNothing(code)) {
                i += length;
                continue;
            }
        }
        if (c != '<') {
            // Blanks may collapse; "*", "[" and "]" may go with the rules
            // that rewrite captions and note numbers.
            const bool counted = depth == 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f'
                && c != '*' && c != '[' && c != ']';
            if (counted)
                ++bytes;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
                shows();
            ++i;
            continue;
        }
        const QByteArrayView rest = html.sliced(i);
        if (rest.startsWith("<!--")) {
            const qsizetype close = html.indexOf(QByteArrayView("-->"), i + 4);
            i = close < 0 ? html.size() : close + 3;
            ++comments;
            continue;
        }
        const bool closing = rest.size() > 1 && rest[1] == '/';
        const qsizetype nameAt = i + (closing ? 2 : 1);
        if (nameAt >= html.size() || !isAsciiLetter(html[nameAt])) {
            // "<!", "<?" and "</" without a name are comments to the parser;
            // any other "<" is text, which escaping may turn around.
            if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?' || closing)) {
                i = tagEnd(html, i);
                ++comments;
            } else {
                ++i;
                shows();
            }
            continue;
        }
        qsizetype nameEnd = nameAt;
        while (nameEnd < html.size() && (isAsciiLetter(html[nameEnd]) || (html[nameEnd] >= '0' && html[nameEnd] <= '9')
                                         || html[nameEnd] == '-' || html[nameEnd] == ':'))
            ++nameEnd;
        // Compared without a lower-cased copy: a crafted chapter holds
        // millions of tags.
        const QByteArrayView name = html.sliced(nameAt, nameEnd - nameAt);
        const auto named = [&name](std::string_view known) {
            return name.compare(QByteArrayView(known.data(), qsizetype(known.size())), Qt::CaseInsensitive) == 0;
        };
        const qsizetype end = tagEnd(html, i);
        i = end;
        const quint32 hash = nameHash(std::string_view(name.data(), size_t(name.size())));
        if (!closing) {
            ++elements;
            // An element the start tag ends: an open paragraph before a
            // block, an item or cell before the next.
            if (among(hash, endParagraph) && inScope.contains(scoped(scope, paragraph)))
                closeTo(paragraph);
            for (const Implied& rule : implied) {
                if (!among(hash, rule.names))
                    continue;
                for (qsizetype k = qsizetype(open.size()) - 1; k >= 0 && k >= qsizetype(open.size()) - 64; --k) {
                    if (among(open[size_t(k)].name, rule.names)) {
                        closeTo(open[size_t(k)].name);
                        break;
                    }
                    if (among(open[size_t(k)].name, rule.stops))
                        break;
                }
                break;
            }
            // Its depth in the tree the converter walks, which nests no
            // deeper than the engine's parser does.
            depths += std::min(qint64(open.size()), qint64(MarkupWeight::ParserDepth));
            if (std::any_of(std::begin(voids), std::end(voids), named) || std::any_of(std::begin(rawText), std::end(rawText), named))
                shows();
            else if (foreign > 0 && end >= 2 && html[end - 2] == '/')
                ++blank; // closed where it opens, as formulas and drawings close it
            else
                push(hash);
        } else if (named("br")) {
            // The parser reads "</br>" as a break of its own.
            ++elements;
            shows();
        } else {
            // A closing tag ends its element and any left open inside it;
            // one with no element of its name open in its scope is ignored,
            // but for "</p>", of which the parser makes an empty paragraph.
            const bool matched = among(hash, boundaries) ? openBoundaries.contains(hash)
                                                         : inScope.contains(scoped(scope, hash));
            if (matched)
                closeTo(hash);
            if (!matched && named("p")) {
                ++elements;
                ++blank;
            }
        }
        if (depth > 0) {
            if (name.compare(skipped, Qt::CaseInsensitive) == 0)
                depth += closing ? -1 : 1;
            continue;
        }
        if (closing)
            continue;
        if (std::any_of(std::begin(rawText), std::end(rawText), named)) {
            i = pastClosing(html, end, name);
        } else if (std::any_of(std::begin(nesting), std::end(nesting), named)) {
            skipped = name.toByteArray();
            depth = 1;
        }
    }
    while (!open.empty())
        close();
    return {bytes, elements, blank, comments, deepest, depths};
}

namespace {

bool lockedByName(const ZipArchive& archive)
{
    for (auto it = archive.entries.cbegin(); it != archive.entries.cend(); ++it) {
        const QString last = it.key().section(u'/', -1);
        if (last == QLatin1String("rights.xml") || last == QLatin1String("sinf.xml"))
            return true;
    }
    return false;
}

QString ownText(const XMLNode* node)
{
    return node ? collapseSpaces(node->text()) : QString();
}

QList<ContentsEntry> navigationEntries(const XMLNode& navigation, const QString& folder)
{
    QList<ContentsEntry> entries;
    const QList<const XMLNode*> navs = navigation.all(QStringLiteral("nav"));
    if (navs.isEmpty())
        return entries;
    const XMLNode* toc = navs.first();
    for (const XMLNode* nav : navs) {
        if (nav->attr(QStringLiteral("type")).value_or(QString()).contains(QLatin1String("toc"))) {
            toc = nav;
            break;
        }
    }
    for (const XMLNode* a : toc->all(QStringLiteral("a"))) {
        if (const std::optional<QString> href = a->attr(QStringLiteral("href")))
            entries.append({collapseSpaces(a->allText()), resolveEPUBPath(folder, *href)});
    }
    return entries;
}

QList<ContentsEntry> ncxEntries(const XMLNode& ncx, const QString& folder)
{
    QList<ContentsEntry> entries;
    for (const XMLNode* point : ncx.all(QStringLiteral("navPoint"))) {
        const XMLNode* content = point->first(QStringLiteral("content"));
        if (!content)
            continue;
        const std::optional<QString> src = content->attr(QStringLiteral("src"));
        if (!src)
            continue;
        entries.append({ownText(point->first(QStringLiteral("text"))), resolveEPUBPath(folder, *src)});
    }
    return entries;
}

std::optional<QString> joinedAuthors(const QStringList& creators)
{
    if (creators.isEmpty())
        return std::nullopt;
    if (creators.size() > 3)
        return creators.first() + QStringLiteral(" and others");
    // The C locale joins with commas alone; English is the fallback wording.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    return locale.createSeparatedList(creators);
}

// A chapter of up to this many characters is kept for a second try at its
// conversion; a copy of a longer one would hold more memory than a rare
// second try is worth.
constexpr qsizetype RetriedChapterLength = 4 * 1024 * 1024;

// The least Markdown of the spine's chapters, in UTF-8 bytes: `from[c]`
// holds what chapters c to the end yield at least (one more entry, 0, for
// the end). A chapter listed twice yields twice; one read is enough for it.
// Given up, as too large, as soon as the total passes an article file, a
// chapter passes its own limit, or the markup to convert (each chapter once)
// passes its size.
struct SpineYield {
    QList<qint64> from;
    bool tooLarge = false;
};

// Whether a chapter's markup is of a shape honest books have: see
// EPUBLimits.
bool honestMarkup(const MarkupWeight& weight, const EPUBLimits& limits)
{
    return weight.deepest <= limits.markupDepth && weight.elements <= limits.looseElements + weight.leastMarkdown
        && weight.nesting <= limits.averageDepth * std::max(weight.elements, limits.looseElements);
}

SpineYield weighSpine(const QStringList& chapterPaths, const ZipArchive& archive, const EPUBLimits& limits)
{
    SpineYield yield;
    yield.from.resize(chapterPaths.size() + 1, 0);
    QHash<QString, qint64> least;
    ZipBudget budget;
    budget.left = limits.readingBytes;
    qint64 total = 0;
    qint64 markup = 0;
    qint64 hollow = 0;
    qint64 shown = 0; // the text of the chapters read, each once
    for (qsizetype c = 0; c < chapterPaths.size(); ++c) {
        auto known = least.constFind(chapterPaths[c]);
        if (known == least.cend()) {
            const ZipEntryBytes read = readZipEntry(chapterPaths[c], archive, limits.documentBytes, budget);
            if (read.overLimit) {
                yield.tooLarge = true;
                return yield;
            }
            const MarkupWeight weight = read.bytes ? weighMarkup(*read.bytes) : MarkupWeight{};
            const qint64 text = weight.leastMarkdown;
            markup += read.bytes ? read.bytes->size() : 0;
            hollow += weight.blank + weight.comments;
            shown += text;
            if (markup > limits.markupBytes || !honestMarkup(weight, limits)) {
                yield.tooLarge = true;
                return yield;
            }
            known = least.insert(chapterPaths[c], text);
        }
        yield.from[c] = *known;
        total += *known;
        if (total > limits.bookBytes) {
            yield.tooLarge = true;
            return yield;
        }
    }
    if (hollow > limits.hollowNodes + shown / std::max(limits.textPerHollowNode, qint64(1))) {
        yield.tooLarge = true;
        return yield;
    }
    for (qsizetype c = chapterPaths.size() - 1; c >= 0; --c)
        yield.from[c] += yield.from[c + 1];
    return yield;
}

// The inflated size of the spine's chapters as their entries declare it,
// each chapter once: past the markup allowance, nothing need be inflated.
qint64 distinctSpineBytes(const QStringList& chapterPaths, const ZipArchive& archive)
{
    qint64 total = 0;
    QSet<QString> seen;
    for (const QString& path : chapterPaths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (const ZipEntry* entry = findZipEntry(path, archive))
            total += entry->method == 0 ? entry->size : entry->full;
    }
    return total;
}

} // namespace

bool listsEncryptedDocuments(const QString& encryption)
{
    // URI=["'][^"']+\.(x?html?|xml)["'], caseless, scanned by hand: the
    // regular expression took most of a second over a crafted file of
    // unclosed values. A value runs to the next quote of either kind, so only
    // its end decides.
    const QStringView text(encryption);
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    static const QLatin1StringView documentEnds[] = {QLatin1StringView(".xhtml"), QLatin1StringView(".xhtm"),
                                                     QLatin1StringView(".html"), QLatin1StringView(".htm"),
                                                     QLatin1StringView(".xml")};
    for (qsizetype at = text.indexOf(QLatin1StringView("URI="), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1StringView("URI="), at + 1, Qt::CaseInsensitive)) {
        const qsizetype open = at + 4;
        if (open >= text.size() || !isQuote(text[open]))
            continue;
        qsizetype close = open + 1;
        while (close < text.size() && !isQuote(text[close]))
            ++close;
        if (close == text.size())
            return false; // no later value can close either
        const QStringView value = text.sliced(open + 1, close - open - 1);
        for (QLatin1StringView end : documentEnds) {
            if (value.size() > end.size() && value.endsWith(end, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

bool isLockedEPUB(const ZipArchive& archive)
{
    if (lockedByName(archive))
        return true;
    const std::optional<QString> encryption = readZipText(QStringLiteral("META-INF/encryption.xml"), archive);
    return encryption && listsEncryptedDocuments(*encryption);
}

QCoro::Task<Result<EPUBBook, EPUBError>> readEPUB(QString path, MarkdownConverter& converter, EPUBLimits limits)
{
    // The reading's time is the converter's work where it tells it, so a
    // machine kept busy by other programs spends none of it; else time as
    // it passes.
    const QDeadlineTimer deadline(limits.readingTime);
    const std::optional<std::chrono::milliseconds> workAtReading = converter.workTime();
    const auto readingSpent = [&] {
        if (!workAtReading)
            return deadline.hasExpired();
        const std::optional<std::chrono::milliseconds> worked = converter.workTime();
        return !worked || *worked - *workAtReading >= limits.readingTime;
    };
    const QFileInfo info(path);
    // Only a regular file is read, and its size is weighed first.
    if (info.isFile() && info.size() > limits.fileBytes)
        co_return EPUBError{Error::tooLarge};
    // Read to the size just weighed: the reader sets aside a buffer of the
    // whole allowance, which for a book is 512 MiB.
    const std::optional<QByteArray> bytes = readRegularFile(path, std::min(limits.fileBytes, info.size()));
    if (!bytes)
        co_return EPUBError{Error::notEPUB};
    const std::optional<ZipArchive> read = readZipDirectory(*bytes);
    if (!read)
        co_return EPUBError{Error::notEPUB};
    const ZipArchive& archive = *read;
    BookFiles files(archive, limits);

    if (lockedByName(archive))
        co_return EPUBError{Error::locked};
    const std::optional<QString> encryption = files.text(QStringLiteral("META-INF/encryption.xml"));
    if (files.tooLarge)
        co_return EPUBError{Error::tooLarge};
    if (encryption && listsEncryptedDocuments(*encryption))
        co_return EPUBError{Error::locked};

    // Container, then the package document it names.
    QString packagePath;
    {
        const std::optional<XMLNode> container = files.xml(QStringLiteral("META-INF/container.xml"));
        if (files.tooLarge)
            co_return EPUBError{Error::tooLarge};
        const XMLNode* rootfile = container ? container->first(QStringLiteral("rootfile")) : nullptr;
        const std::optional<QString> fullPath = rootfile ? rootfile->attr(QStringLiteral("full-path")) : std::nullopt;
        if (!fullPath)
            co_return EPUBError{Error::notEPUB};
        packagePath = *fullPath;
    }
    const std::optional<XMLNode> package = files.xml(packagePath);
    if (files.tooLarge)
        co_return EPUBError{Error::tooLarge};
    if (!package)
        co_return EPUBError{Error::notEPUB};
    const QString packageFolder = folderOf(packagePath);

    EPUBBook book;
    QStringList creators;
    const XMLNode* metadata = package->first(QStringLiteral("metadata"));
    const XMLNode* title = metadata ? metadata->first(QStringLiteral("title")) : nullptr;
    book.title = title ? collapseSpaces(title->text()) : info.completeBaseName();
    if (metadata) {
        for (const XMLNode* creator : metadata->all(QStringLiteral("creator"))) {
            const QString name = collapseSpaces(creator->text());
            if (!name.isEmpty())
                creators.append(name);
        }
        if (const XMLNode* language = metadata->first(QStringLiteral("language")))
            book.lang = collapseSpaces(language->text());
        if (const XMLNode* description = metadata->first(QStringLiteral("description"))) {
            static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
            QString text = collapseSpaces(description->text());
            text.remove(tags);
            if (!text.isEmpty())
                book.description = text;
        }
    }
    book.author = joinedAuthors(creators);

    QHash<QString, ManifestItem> manifest;
    for (const XMLNode* item : package->all(QStringLiteral("item"))) {
        const std::optional<QString> id = item->attr(QStringLiteral("id"));
        const std::optional<QString> href = item->attr(QStringLiteral("href"));
        if (!id || !href)
            continue;
        manifest.insert(*id, {resolveEPUBPath(packageFolder, *href), item->attr(QStringLiteral("media-type")).value_or(QString()),
                              item->attr(QStringLiteral("properties")).value_or(QString())});
    }
    std::optional<QString> navigationPath;
    std::optional<QString> ncxPath;
    for (const ManifestItem& item : std::as_const(manifest)) {
        if (!navigationPath && item.props.split(u' ', Qt::SkipEmptyParts).contains(QLatin1String("nav")))
            navigationPath = item.path;
        if (!ncxPath && item.type.contains(QLatin1String("ncx")))
            ncxPath = item.path;
    }

    QStringList chapterPaths;
    for (const XMLNode* itemref : package->all(QStringLiteral("itemref"))) {
        if (itemref->attr(QStringLiteral("linear")) == QStringLiteral("no"))
            continue;
        const std::optional<QString> idref = itemref->attr(QStringLiteral("idref"));
        if (!idref)
            continue;
        const auto item = manifest.constFind(*idref);
        if (item == manifest.cend())
            continue;
        if (item->type.contains(QLatin1String("html")) && item->path != navigationPath)
            chapterPaths.append(item->path);
    }
    if (chapterPaths.isEmpty())
        co_return EPUBError{Error::empty};
    // What the spine will inflate, weighed before anything is converted: a
    // chapter listed twice counts twice, as do entries that share one
    // stretch of the archive under different names.
    if (spineBytes(chapterPaths, archive) > files.budget.left
        || distinctSpineBytes(chapterPaths, archive) > limits.markupBytes)
        co_return EPUBError{Error::tooLarge};
    // What the chapters must yield at least, weighed off the main thread
    // before any is converted: a spine that cannot fit an article file is
    // refused without the minutes its conversion would take.
    QFuture<SpineYield> weighing = QtConcurrent::run(
        &backgroundPool(), [&archive, &chapterPaths, &limits] { return weighSpine(chapterPaths, archive, limits); });
    const SpineYield yield = co_await weighing;
    if (yield.tooLarge)
        co_return EPUBError{Error::tooLarge};

    QList<ContentsEntry> contents;
    std::optional<XMLNode> navigation = navigationPath ? files.xml(*navigationPath) : std::nullopt;
    if (files.tooLarge)
        co_return EPUBError{Error::tooLarge};
    if (navigation) {
        contents = navigationEntries(*navigation, folderOf(*navigationPath));
    } else if (ncxPath) {
        if (const std::optional<XMLNode> ncx = files.xml(*ncxPath))
            contents = ncxEntries(*ncx, folderOf(*ncxPath));
        if (files.tooLarge)
            co_return EPUBError{Error::tooLarge};
    }

    struct Converted {
        QString path;
        QString markdown;
    };
    QList<Converted> converted;
    // A chapter the spine lists again is converted once: what the converter
    // answered (none for a chapter without text) is taken again.
    QHash<QString, std::optional<QString>> convertedOf;
    EPUBPictures pictures;
    // The book becomes one article file, which the library reads back only
    // up to its size limit; the Markdown kept so far is weighed as it grows,
    // so the memory a book takes stays bounded by that size.
    qint64 bookBytes = 0;
    // The conversion's allowance, from its first chapter: a fixed part and
    // a part for each kilobyte of text yielded so far and held by the
    // chapter at hand. Only text that shows buys time. It is spent in the
    // converter's working time where the converter tells it, so a machine
    // kept busy by other programs does not spend it; else in time as it
    // passes.
    qint64 shownBytes = 0;
    QElapsedTimer converting;
    std::optional<std::chrono::milliseconds> workAtStart;
    const auto allowance = [&limits](qint64 textBytes) {
        return limits.conversionTime + limits.conversionTimePerKB * (textBytes / 1024);
    };
    for (qsizetype c = 0; c < chapterPaths.size(); ++c) {
        const QString& chapterPath = chapterPaths[c];
        // The Markdown so far and what the chapters left must yield: once
        // that passes an article file, converting on cannot help.
        if (bookBytes + yield.from[c] > limits.bookBytes)
            co_return EPUBError{Error::tooLarge};
        if (const auto done = convertedOf.constFind(chapterPath); done != convertedOf.cend()) {
            if (!*done)
                continue;
            bookBytes += utf8Size(**done);
            shownBytes += visibleBytes(**done);
            if (bookBytes > limits.bookBytes)
                co_return EPUBError{Error::tooLarge};
            converted.append({chapterPath, **done});
            continue;
        }
        convertedOf.insert(chapterPath, std::nullopt);
        std::optional<QString> html = files.text(chapterPath);
        if (files.tooLarge || files.budget.spent)
            co_return EPUBError{Error::tooLarge};
        if (!html)
            continue;
        if (readingSpent())
            co_return EPUBError{Error::tooLong};
        html = rewriteEPUBImages(*html, folderOf(chapterPath), archive, pictures, files.budget);
        if (files.budget.spent)
            co_return EPUBError{Error::tooLarge};
        if (readingSpent())
            co_return EPUBError{Error::tooLong};
        if (!converting.isValid()) {
            converting.start();
            workAtStart = converter.workTime();
        }
        const qint64 chapterText = yield.from[c] - yield.from[c + 1];
        // A chapter that holds text and whose conversion shows none was not
        // converted (its renderer died, or the converter's script failed): a
        // chapter of a size worth a copy is tried once more, and any other is
        // never left out of the book without a word.
        std::optional<QString> again;
        if (chapterText > 0 && html->size() <= RetriedChapterLength)
            again = *html;
        std::optional<QString> markdown;
        for (;;) {
            const std::chrono::milliseconds allowed = allowance(shownBytes + chapterText);
            // Counted in work, the converter stops the call itself, at the
            // allowance's end or the reading's, and no passing time bounds
            // it; counted in passing time, the call gets what is left as its
            // deadline.
            std::optional<std::chrono::milliseconds> workUntil;
            bool readingEndsFirst = false;
            if (workAtStart && workAtReading) {
                const std::chrono::milliseconds readingEnd = *workAtReading + limits.readingTime;
                readingEndsFirst = readingEnd < *workAtStart + allowed;
                workUntil = std::min(readingEnd, *workAtStart + allowed);
            }
            const std::chrono::milliseconds left = allowed - std::chrono::milliseconds(converting.elapsed());
            const QDeadlineTimer budget = workUntil ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                    : QDeadlineTimer(std::max(left, std::chrono::milliseconds(0)));
            const bool budgetFirst = budget.deadlineNSecs() < deadline.deadlineNSecs();
            const qint64 calledAt = converting.elapsed();
            markdown = co_await converter.markdown(*std::move(html),
                                                   workUntil ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                   : budgetFirst ? budget
                                                                 : deadline,
                                                   workUntil);
            // A chapter that outgrew the converter's memory or its allowance of
            // work is too large; one that outlasted the reading's work took
            // too long.
            if (!markdown && converter.lastStop() == MarkdownConverter::Stop::work)
                co_return EPUBError{readingEndsFirst ? Error::tooLong : Error::tooLarge};
            if (!markdown && converter.lastStop() == MarkdownConverter::Stop::memory)
                co_return EPUBError{Error::tooLarge};
            // A converter's timer may end a little early: no answer after most
            // of the allowance is the allowance spent.
            if (!markdown && budgetFirst && (converting.elapsed() - calledAt) * 10 >= left.count() * 9)
                co_return EPUBError{Error::tooLarge};
            // An answer that came only after the allowance ran out (the
            // converter was too busy to stop) is refused as well.
            if (markdown && budgetFirst && budget.hasExpired())
                co_return EPUBError{Error::tooLarge};
            if (!markdown || readingSpent())
                co_return EPUBError{Error::tooLong};
            if (visibleBytes(*markdown) > 0 || chapterText == 0)
                break;
            if (!again)
                co_return EPUBError{Error::unconverted};
            html = std::exchange(again, std::nullopt);
        }
        // Markdown of nothing that shows (white space, zero-width and format
        // characters) is no text.
        const qint64 shown = visibleBytes(*markdown);
        if (shown == 0)
            continue;
        shownBytes += shown;
        bookBytes += utf8Size(*markdown);
        if (bookBytes > limits.bookBytes)
            co_return EPUBError{Error::tooLarge};
        convertedOf.insert(chapterPath, *markdown);
        converted.append({chapterPath, *markdown});
    }
    if (converted.isEmpty())
        co_return EPUBError{Error::empty};

    // Titles, anchors and repeated lines go through hash tables, so a crafted
    // spine or contents list costs linear time.
    QHash<QString, QString> firstTitleOf;
    for (const ContentsEntry& entry : std::as_const(contents)) {
        const QString target = cutAtFragment(entry.target);
        if (!firstTitleOf.contains(target))
            firstTitleOf.insert(target, entry.title);
    }
    QHash<QString, QString> anchorOf;
    QStringList headingLines;
    for (qsizetype i = 0; i < converted.size(); ++i) {
        Converted& chapter = converted[i];
        const QString anchor = QStringLiteral("ch-") + QString::number(i + 1);
        anchorOf.insert(chapter.path, anchor);
        const auto title = firstTitleOf.constFind(chapter.path);
        AnchoredChapter anchored = anchorChapterHeadings(
            chapter.markdown, anchor, title == firstTitleOf.cend() ? std::nullopt : std::optional<QString>(*title));
        chapter.markdown = anchored.markdown;
        if (anchored.title)
            headingLines.append(contentsLine(*anchored.title, anchor));
    }
    QStringList tocLines;
    for (const ContentsEntry& entry : std::as_const(contents)) {
        const auto anchor = anchorOf.constFind(cutAtFragment(entry.target));
        if (anchor != anchorOf.cend() && !entry.title.isEmpty())
            tocLines.append(contentsLine(entry.title, *anchor));
    }
    QStringList lines;
    QSet<QString> seen;
    for (const QString& line : tocLines.size() > 1 ? tocLines : headingLines) {
        if (!seen.contains(line)) {
            seen.insert(line);
            lines.append(line);
        }
    }
    QString contentsBlock;
    if (lines.size() >= 2)
        contentsBlock = QStringLiteral("## Contents\n\n") + lines.join(u'\n') + QStringLiteral("\n\n");

    static const QRegularExpression lonePicture(QStringLiteral("^!\\[[^\\]]*\\]\\([^)]*\\)$"));
    QString coverBlock;
    const int chapterCount = int(converted.size());
    if (lonePicture.match(converted.first().markdown.trimmed()).hasMatch()) {
        coverBlock = converted.first().markdown + QStringLiteral("\n\n");
        converted.removeFirst();
    }
    QStringList chapters;
    for (const Converted& chapter : std::as_const(converted))
        chapters.append(chapter.markdown);
    book.markdown = coverBlock + contentsBlock + chapters.join(QStringLiteral("\n\n"));
    book.pictures = pictures.byName;
    book.chapters = chapterCount;
    co_return book;
}

} // namespace quillmar
