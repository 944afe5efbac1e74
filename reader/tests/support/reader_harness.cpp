/*
 * Runs a real ReaderView for tests and turns what it reports into lists they can compare. The
 * constructor connects the view's callbacks to the event log and shows it; a test then waits for
 * the page, hands it an article and waits for a script or an event to come true. The waits keep
 * the event loop turning, since the page answers asynchronously. Sample articles and a recorder of
 * posted notifications complete the set.
 */
#include "reader/tests/support/reader_harness.h"

#include "platform/notification_center.h"
#include "platform/testing/ci.h"
#include "reader/reader_command.h"

#include <QTest>

namespace quillmar::testing {

// The callbacks capture this, so the harness must stay at one address for as long as the view can
// call them.
ReaderHarness::ReaderHarness() : view(std::make_unique<ReaderView>())
{
    ReaderCallbacks callbacks;
    callbacks.onEnd = [this](const QString& id) { events << "end " + id; };
    callbacks.onProgress = [this](const QString& id, double fraction, const std::optional<QString>& place) {
        events << QStringLiteral("progress %1 %2 %3").arg(id).arg(fraction).arg(place.value_or("-"));
    };
    callbacks.onArchive = [this](const QString& id) { events << "archive " + id; };
    callbacks.onKeep = [this](const QString& id) { events << "keep " + id; };
    callbacks.onGood = [this](const QString& id) { events << "good " + id; };
    callbacks.onNav = [this](int step) { events << QStringLiteral("nav %1").arg(step); };
    callbacks.onHighlights = [this](const QString& id, const QList<Highlight>& list) {
        // The log line carries only the number of highlights, so the list itself is kept for tests
        // that look inside.
        highlightLists << list;
        events << QStringLiteral("highlights %1 %2").arg(id).arg(list.size());
    };
    callbacks.onShare = [this](const QString& id, const QuoteSelection& quote) {
        // All four values go into a single arg() call, so a "%1" inside the quoted text is not
        // taken for a placeholder.
        events << QStringLiteral("share %1 %2|%3|%4").arg(id, quote.text, quote.before, quote.after);
    };
    callbacks.onChrome = [this](bool show) { events << QStringLiteral("chrome %1").arg(show); };
    callbacks.onContents = [this](const QList<Heading>& headings) {
        contents << headings;
        events << QStringLiteral("contents %1").arg(headings.size());
    };
    callbacks.onSection = [this](int index) { events << QStringLiteral("section %1").arg(index); };
    view->setCallbacks(callbacks);
    // Links are recorded here instead of being opened, so a test can check the address.
    view->setOpener([this](const QUrl& url) { opened << url; });
    view->resize(900, 700);
    view->show();
}

ReaderHarness::~ReaderHarness() = default;

// The page's first load is where the tests begin, not what they check: a
// busy machine's time.
bool ReaderHarness::waitReady()
{
    return QTest::qWaitFor([this] { return view->isPageReady(); }, testDeadlineMs(60000));
}

namespace {

// Zero or less asks for the default, scaled by testDeadlineMs. A positive limit is used exactly as
// given.
int orBusyMachineLimit(int milliseconds)
{
    return milliseconds > 0 ? milliseconds : testDeadlineMs(30000);
}

} // namespace

// The answer is what the caller checks: a page busy laying out on a loaded
// machine answers late, not wrongly, so it gets a busy machine's time.
QVariant ReaderHarness::run(const QString& script)
{
    // The answer is held by shared ownership because it may arrive after the wait has given up and
    // this function has returned. A captured local would be gone by then.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    (void)QTest::qWaitFor([result] { return result->has_value(); }, orBusyMachineLimit(0));
    // With no answer in time this gives an invalid QVariant, which waitFor reads as false.
    return result->value_or(QVariant());
}

bool ReaderHarness::waitFor(const QString& script, int milliseconds)
{
    // Each try is a whole run(), which may itself wait up to the default limit, so a page that
    // does not answer can hold this longer than the milliseconds asked for.
    return QTest::qWaitFor([&] { return run(script).toBool(); }, orBusyMachineLimit(milliseconds));
}

// Searches the whole log, so an event recorded before the call also satisfies it. To wait for a
// fresh one, the log has to be emptied first.
bool ReaderHarness::waitForEvent(const QString& prefix, int milliseconds)
{
    return QTest::qWaitFor(
        [&] {
            for (const QString& event : events)
                if (event.startsWith(prefix))
                    return true;
            return false;
        },
        orBusyMachineLimit(milliseconds));
}

void ReaderHarness::show(const Article& article, const std::optional<QString>& find)
{
    // The inputs are built anew on each call, so nothing carries over from the article shown
    // before.
    ReaderViewInputs inputs;
    inputs.article = article;
    inputs.find = find;
    inputs.nextTitle = QStringLiteral("The next one");
    view->setInputs(inputs);
}

Article sampleArticle(const QString& id)
{
    Article article;
    article.id = id;
    article.title = QStringLiteral("On Quiet Reading");
    article.url = QUrl(QStringLiteral("https://example.com/quiet"));
    article.site = QStringLiteral("Example Weekly");
    article.byline = QStringLiteral("Ann Writer");
    article.lang = QStringLiteral("en");
    article.body = QStringLiteral(
        "The first paragraph speaks of lamps and long evenings.\n\n"
        "## Morning\n\n"
        "A second paragraph about the **morning** light on the desk.\n\n"
        "- one item\n- another item\n\n"
        "## Evening\n\n"
        "The last paragraph, where the [lamp](https://example.com/lamp) is lit again.\n");
    article.wordCount = 50;
    article.tags = {QStringLiteral("essays")};
    return article;
}

Article longArticle(const QString& id)
{
    Article article = sampleArticle(id);
    QString body;
    for (int i = 0; i < 40; ++i) {
        // True for 0, 10, 20 and 30, which gives four headings, "Part 1" to "Part 4", with ten
        // paragraphs under each.
        if (i % 10 == 0)
            body += QStringLiteral("## Part %1\n\n").arg(i / 10 + 1);
        body += QStringLiteral("Paragraph %1 tells of rivers, bridges and the towns between them, "
                               "each one a little quieter than the last.\n\n").arg(i);
    }
    article.body = body;
    article.wordCount = 800;
    return article;
}

PostedNotifications::PostedNotifications()
{
    // The receiver member is the connection's context, so recording stops when this object is
    // destroyed and the lambda's this cannot be used afterwards.
    QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, &receiver,
                     [this](const QString& name, const QVariant& object, const QVariantMap& info) {
                         QString line = name;
                         // A string or a reader command is added to the line as text. For other
                         // objects the line is the name alone, and the value is found in objects.
                         if (object.typeId() == QMetaType::QString)
                             line += " " + object.toString();
                         else if (object.canConvert<ReaderCommand>() && object.typeId() == qMetaTypeId<ReaderCommand>())
                             line += " " + readerCommandName(object.value<ReaderCommand>());
                         // The three lists grow together, so one index finds the line, the object
                         // and the info of the same post.
                         posts << line;
                         objects << object;
                         infos << info;
                     });
}

} // namespace quillmar::testing
