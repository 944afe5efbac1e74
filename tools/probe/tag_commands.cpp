// Tags from the command line:
//   tags --library FOLDER            the library's tags, most used first, one
//                                    {"tag","count"} a line
//   set-tags --library FOLDER ID TAG...
//                                    sets the article's tags; prints them as a
//                                    JSON array, then "written" or "unchanged"
//   suggest-tags --library FOLDER ID [--declined TAG,...] [--test-embedding]
//                                    the suggested tags as a JSON array
//   tag-report --library FOLDER --out FILE [--test-embedding]
//                                    writes the tag report, prints its line count
//   flow-layout [--width W] --spacing S WxH...
//                                    {"size":[w,h],"frames":[[x,y,w,h],...]}
#include "tools/probe/probe.h"

#include "platform/defaults.h"
#include "store/library.h"
#include "suggestions/flow_geometry.h"
#include "suggestions/state/tags.h"
#include "suggestions/tag_sense.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar::probe {
namespace {

// Compact form puts no line breaks between elements, so a whole array fits on one line of output.
QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Takes "--name VALUE" out of args; none when absent.
std::optional<QString> takeOption(QStringList& args, const QString& name)
{
    // Name and value leave args together, so what remains once the options are taken is the
    // positional words, which the commands then count. A name that ends the list has no value and
    // stays in args: "tags --library" gives at = 0 and size 1, so none comes back and the command
    // returns 2.
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

// Removes each occurrence, so a flag given twice counts as given and leaves nothing behind to be
// taken for a positional word.
bool takeFlag(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
}

int tagsCommand(const QStringList& given)
{
    QStringList args = given;
    const std::optional<QString> folder = takeOption(args, QStringLiteral("--library"));
    if (!folder || !args.isEmpty())
        return 2;
    Library library(*folder);
    // The order is the one countTags gives; nothing is sorted here. QJsonObject sorts its keys, so
    // a line reads {"count":3,"tag":"sea"}.
    for (const auto& [tag, count] : library.countTags())
        out(QString::fromUtf8(QJsonDocument(QJsonObject{{"tag", tag}, {"count", count}}).toJson(QJsonDocument::Compact)) +
            u'\n');
    return 0;
}

int setTagsCommand(const QStringList& given)
{
    QStringList args = given;
    const std::optional<QString> folder = takeOption(args, QStringLiteral("--library"));
    // Only the id is required. With an id and no tag after it, args is empty after takeFirst and
    // setTags gets an empty list.
    if (!folder || args.isEmpty())
        return 2;
    const QString id = args.takeFirst();
    Library library(*folder);
    // Set before setTags, so that the shared TagSense hears of a change made by this command.
    library.hooks().tagsChanged = [](const QString& changed) { TagSense::shared().tagsChanged(changed); };
    // An unknown id ends here with 1; the dereference of library.article(id) further down relies
    // on this check.
    if (!library.article(id)) {
        err(QStringLiteral("no article %1\n").arg(id));
        return 1;
    }
    // Taken before the change: "written" or "unchanged" is decided by whether this counter has
    // grown after setTags, not by comparing tag lists.
    const qint64 writes = library.writes();
    library.setTags(id, args);
    // The tags are read back from the library, so the output shows what it holds now and not the
    // words that were typed.
    out(compact(QJsonArray::fromStringList(library.article(id)->tags)) + u'\n');
    out(library.writes() > writes ? QStringLiteral("written\n") : QStringLiteral("unchanged\n"));
    return 0;
}

// Call this before counting the positional words, since it takes the flag out of args, and before
// using TagSense, since it replaces the sense of the shared instance. Without the flag the
// instance is left as it is.
void useTestEmbedding(QStringList& args)
{
    if (takeFlag(args, QStringLiteral("--test-embedding")))
        TagSense::shared().setSense(std::make_shared<WordCountEmbedding>());
}

int suggestTagsCommand(const QStringList& given)
{
    QStringList args = given;
    const std::optional<QString> folder = takeOption(args, QStringLiteral("--library"));
    const std::optional<QString> declined = takeOption(args, QStringLiteral("--declined"));
    useTestEmbedding(args);
    if (!folder || args.size() != 1)
        return 2;
    Library library(*folder);
    const std::optional<Article> article = library.article(args.first());
    if (!article) {
        err(QStringLiteral("no article %1\n").arg(args.first()));
        return 1;
    }
    // Empty parts are dropped: "sea,,travel," refuses sea and travel only. Without the option
    // nothing is refused.
    const QStringList refused = declined ? declined->split(u',', Qt::SkipEmptyParts) : QStringList();
    out(compact(QJsonArray::fromStringList(TagSense::shared().suggest(*article, library.articles(), refused))) + u'\n');
    return 0;
}

int tagReportCommand(const QStringList& given)
{
    QStringList args = given;
    const std::optional<QString> folder = takeOption(args, QStringLiteral("--library"));
    const std::optional<QString> file = takeOption(args, QStringLiteral("--out"));
    useTestEmbedding(args);
    if (!folder || !file || !args.isEmpty())
        return 2;
    Library library(*folder);
    // writeTagReport is handed only the library, so the file name travels through the shared
    // Defaults as a command line of the form "-tagReport FILE". It has to be set before the call.
    Defaults::shared().setArguments({QStringLiteral("quillmar-probe"), QStringLiteral("-tagReport"), *file});
    writeTagReport(library);
    // A leading tilde becomes the home folder: "~/report.txt" is opened as the home path followed
    // by "/report.txt".
    QFile written(file->startsWith(u'~') ? QDir::homePath() + file->mid(1) : *file);
    if (!written.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("not written: %1\n").arg(*file));
        return 1;
    }
    const QByteArray bytes = written.readAll();
    // Counts newlines plus one, for text whose last line has no newline: "a\nb" gives 2. An empty
    // library is answered with 0 separately, as even empty bytes would count as 1.
    out(QString::number(library.articles().isEmpty() ? 0 : bytes.count('\n') + 1) + u'\n');
    return 0;
}

int flowLayoutCommand(const QStringList& given)
{
    QStringList args = given;
    // The options come out first, so each word left must be an item. An unknown option fails as
    // one, because it does not split into two numbers.
    const std::optional<QString> width = takeOption(args, QStringLiteral("--width"));
    const std::optional<QString> spacing = takeOption(args, QStringLiteral("--spacing"));
    if (!spacing)
        return 2;
    QList<QSize> items;
    for (const QString& item : args) {
        const QStringList parts = item.split(u'x');
        bool w = false, h = false;
        if (parts.size() != 2)
            return 2;
        // "120x30" becomes a size of 120 by 30. "120x" also has two parts, but the empty second
        // one fails toInt and the command returns 2.
        items.append(QSize(parts[0].toInt(&w), parts[1].toInt(&h)));
        if (!w || !h)
            return 2;
    }
    // Without --width the layout gets no limit at all, which is different from a limit of 0.
    const std::optional<int> limit = width ? std::optional<int>(width->toInt()) : std::nullopt;
    // The size is worked out first because the frames are then laid out in a rectangle of exactly
    // that size at the origin. Both calls need the same items and spacing to agree.
    const QSize size = flowSize(items, limit, spacing->toInt());
    QJsonArray frames;
    for (const QRect& frame : flowFrames(items, QRect(0, 0, size.width(), size.height()), spacing->toInt()))
        frames.append(QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()});
    out(QString::fromUtf8(QJsonDocument(QJsonObject{{"size", QJsonArray{size.width(), size.height()}}, {"frames", frames}})
                              .toJson(QJsonDocument::Compact)) +
        u'\n');
    return 0;
}

// The handlers have internal linkage, so these objects are their only way out of the file; a new
// command needs one too.
const Registration tags{{"tags", "--library FOLDER: the library's tags with their counts", tagsCommand}};
const Registration setTags{{"set-tags", "--library FOLDER ID TAG...: sets an article's tags", setTagsCommand}};
const Registration suggestTags{{"suggest-tags",
                                "--library FOLDER ID [--declined TAG,...] [--test-embedding]: suggested tags",
                                suggestTagsCommand}};
const Registration tagReport{{"tag-report", "--library FOLDER --out FILE [--test-embedding]: writes the tag report",
                              tagReportCommand}};
const Registration flowLayout{{"flow-layout", "[--width W] --spacing S WxH...: the flow layout's frames",
                               flowLayoutCommand}};

} // namespace
} // namespace quillmar::probe
