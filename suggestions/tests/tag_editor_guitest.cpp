/*
 * Drives the tag editor, the sheet that hosts it and the flow layout with real widgets and key
 * presses, over a library of eight small articles. An edit made with Return or a chip's button
 * goes to the library at once. The ways of closing then differ: finishing also adds the text still
 * typed, cancelling puts back the tags found at opening, and dismissing keeps edits but drops
 * typed text. The sheet opens editors on posted notices, holds one at a time and tells what is
 * being typed.
 */
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"
#include "suggestions/tag_sense.h"
#include "suggestions/views/flow_layout.h"
#include "suggestions/views/tag_editor.h"
#include "suggestions/views/tag_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::onMayDay;
using testing::plainArticle;

// Vectors by article title; other titles are declined.
class TitleEmbedding final : public SentenceEmbedding {
public:
    std::optional<TextVector> vector(const QString& text) const override
    {
        // The text begins with the title, closed by a full stop and a blank, so the first section
        // is the title. A title that is not listed has no vector, which leaves m1 and m2 out of
        // the comparison.
        const auto found = vectors.constFind(text.section(QStringLiteral(". "), 0, 0));
        return found == vectors.cend() ? std::nullopt : std::optional<TextVector>(*found);
    }
    // a1 and a2 point almost the same way as "shown" (cosine about 0.995), b1 and b2 stand at
    // right angles to it and b3 points away. Only rivers, the tag of the near two, should
    // therefore be suggested.
    QHash<QString, TextVector> vectors = {{"shown", {1, 0, 0}}, {"a1", {1, 0.1, 0}}, {"a2", {1, 0, 0.1}},
                                          {"b1", {0, 1, 0}},    {"b2", {0, 0, 1}},   {"b3", {-1, 0, 0}}};
};

class TagEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        // The counts matter: besides its own two, "shown" leaves 17 other tags, and 14 of them
        // contain "re"; both are more than the 12 that the list shows.
        const QList<QPair<QString, QStringList>> articles = {
            {"shown", {"reading", "essays"}},
            {"a1", {"rivers"}},
            {"a2", {"rivers"}},
            {"b1", {"cities"}},
            {"b2", {"cities"}},
            {"b3", {"cities"}},
            {"m1", {"reading", "red", "rest", "rebus", "bread", "tree", "great", "fire", "prey"}},
            {"m2", {"reef", "reel", "remote", "repair", "r&d", "crew", "street"}},
        };
        int hour = 20;
        for (const auto& [id, tags] : articles) {
            // The id serves as the title as well, which is what the embedding looks up.
            Article article = plainArticle(id, onMayDay(hour--), id);
            article.tags = tags;
            folder.put(article);
        }
        // Opened after the articles are written, so they are there when the library first reads
        // its folder.
        library = folder.open();
        sense.setSense(embedding);
        // Passes on tags changed through the library, so that the suggestions hear of them.
        library->hooks().tagsChanged = [this](const QString& id) { sense.tagsChanged(id); };
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override { Defaults::shared().resetForTesting(); }

    TagEditor* openEditor(const QString& id = QStringLiteral("shown"))
    {
        auto* editor = new TagEditor(*library, sense, id, &window);
        // The editor is deleted once closed, so tests hold it in a QPointer, which then turns
        // null.
        editor->setAttribute(Qt::WA_DeleteOnClose);
        // Does not wait for the dialog to end, so the test can go on to type.
        editor->open();
        return editor;
    }
    // Only for ids the library holds, since the article is dereferenced.
    QStringList tagsOf(const QString& id) const { return library->article(id)->tags; }

    LibraryFolder folder;
    std::unique_ptr<Library> library;
    std::shared_ptr<TitleEmbedding> embedding = std::make_shared<TitleEmbedding>();
    TagSense sense{nullptr};
    // Declared last, hence destroyed first, along with an editor still open in it that refers to
    // library and sense.
    QWidget window;
};

TEST_F(TagEditorTest, ShowsTheArticleSuggestionsAndTheLibrarysTags)
{
    QPointer<TagEditor> editor = openEditor();
    EXPECT_EQ(editor->titleText(), QStringLiteral("shown"));
    EXPECT_EQ(editor->chipTexts(), (QStringList{"reading", "essays"}));
    EXPECT_EQ(editor->suggestionButtonTexts(), QStringList{"rivers"});
    EXPECT_EQ(editor->headingText(), QStringLiteral("Your tags"));
    const QStringList unfiltered = editor->libraryButtonTexts();
    EXPECT_EQ(unfiltered.size(), 12);
    EXPECT_EQ(unfiltered.first(), QStringLiteral("cities")); // most used first
    EXPECT_FALSE(unfiltered.contains(QStringLiteral("reading")));

    // "#" is no tag: Return adds nothing and leaves it, the list unfiltered.
    QTest::keyClicks(editor->field(), QStringLiteral("#"));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->field()->text(), QStringLiteral("#"));
    EXPECT_EQ(editor->headingText(), QStringLiteral("Matching tags"));
    // The mark alone leaves no text to filter by, so the heading changes but the list does not.
    EXPECT_EQ(editor->libraryButtonTexts(), unfiltered);
    EXPECT_EQ(tagsOf("shown"), (QStringList{"reading", "essays"}));

    editor->field()->clear();
    QTest::keyClicks(editor->field(), QStringLiteral("re"));
    EXPECT_TRUE(editor->suggestionButtonTexts().isEmpty());
    const QStringList matching = editor->libraryButtonTexts();
    // Twelve of the 14 that match; "reading" matches too but is already on the article.
    EXPECT_EQ(matching.size(), 12);
    for (const QString& tag : matching) {
        EXPECT_TRUE(tag.contains(QStringLiteral("re"))) << qPrintable(tag);
        EXPECT_NE(tag, QStringLiteral("reading"));
    }
    editor->cancel();
}

TEST_F(TagEditorTest, CancelPutsBackTheTagsAsTheyWere)
{
    // The count of writes shows that cancelling an unchanged editor does not even rewrite the same
    // tags.
    const qint64 untouched = library->writes();
    QPointer<TagEditor> quiet = openEditor();
    quiet->cancel();
    EXPECT_EQ(library->writes(), untouched);

    QPointer<TagEditor> editor = openEditor();
    editor->setTyped(QStringLiteral("First"));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible()); // Return in the field keeps the sheet open
    EXPECT_TRUE(editor->field()->text().isEmpty());
    editor->setTyped(QStringLiteral("second"));
    QTest::keyClick(editor->field(), Qt::Key_Enter);
    QToolButton* remove = nullptr;
    for (QToolButton* button : editor->findChildren<QToolButton*>()) {
        // Buttons in hidden parents are found as well, so the chip has to be on show.
        if (button->toolTip() == QStringLiteral("Remove this tag") && button->parentWidget()->isVisible()) {
            remove = button; // the first chip's: "reading"
            break;
        }
    }
    ASSERT_TRUE(remove);
    remove->click();
    EXPECT_EQ(tagsOf("shown"), (QStringList{"essays", "first", "second"}));
    EXPECT_EQ(editor->chipTexts(), (QStringList{"essays", "first", "second"}));

    QTest::keyClick(editor, Qt::Key_Escape);
    // Deletion on close can wait for the event loop, so either state will do.
    EXPECT_TRUE(editor.isNull() || !editor->isVisible());
    // The old order is back too, with "reading" first, not only the same set.
    EXPECT_EQ(tagsOf("shown"), (QStringList{"reading", "essays"}));
}

TEST_F(TagEditorTest, DoneAddsWhatIsTypedAndTheFrameKeepsEdits)
{
    QPointer<TagEditor> editor = openEditor(QStringLiteral("a1"));
    // Runs of blanks shrink to one and capitals are lowered, so this is stored as "long read".
    editor->setTyped(QStringLiteral("Long   Read"));
    editor->finish();
    EXPECT_EQ(tagsOf("a1"), (QStringList{"rivers", "long read"}));

    editor = openEditor(QStringLiteral("a1"));
    editor->setTyped(QStringLiteral("kept"));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    editor->dismiss(); // as the window frame closes it
    EXPECT_EQ(tagsOf("a1"), (QStringList{"rivers", "long read", "kept"}));
}

TEST_F(TagEditorTest, ATypedTagIsAddedInTheFormEveryLaterSaveKeeps)
{
    // Marks typed after a blank go with the first one: the chip shows the tag
    // as the file will hold it after this save and every save after it.
    QPointer<TagEditor> editor = openEditor(QStringLiteral("a1"));
    QTest::keyClicks(editor->field(), QStringLiteral("# # #News"));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_EQ(editor->chipTexts(), (QStringList{"rivers", "news"}));
    editor->finish();
    // Twice, so the star ends as it was while the article is saved two more times.
    library->toggleStar(QStringLiteral("a1"));
    library->toggleStar(QStringLiteral("a1"));
    EXPECT_EQ(testing::fileArticle(folder, QStringLiteral("a1"))->tags, (QStringList{"rivers", "news"}));
    EXPECT_EQ(tagsOf("a1"), (QStringList{"rivers", "news"}));
}

TEST_F(TagEditorTest, TagsShowAsTyped)
{
    // Gives "r&d" a second article, which lifts it above the many tags used once and into the 12
    // shown further down.
    library->setTags(QStringLiteral("b1"), {QStringLiteral("cities"), QStringLiteral("r&d")});
    QPointer<TagEditor> editor = openEditor(QStringLiteral("b1"));
    EXPECT_EQ(editor->chipTexts(), (QStringList{"cities", "r&d"}));
    editor->setTyped(QStringLiteral("r"));
    editor->cancel();

    editor = openEditor(QStringLiteral("gone"));
    EXPECT_EQ(editor->titleText(), QStringLiteral("Tags"));
    EXPECT_TRUE(editor->chipTexts().isEmpty());
    EXPECT_TRUE(editor->suggestionButtonTexts().isEmpty());
    // A single & in a button's text marks a shortcut letter and is not drawn, so the label doubles
    // it; the chips above give it undoubled.
    EXPECT_TRUE(editor->libraryButtonTexts().contains(QStringLiteral("r&&d"))); // no shortcut
    editor->cancel();
    // Each & is doubled by itself: one becomes two and two become four.
    EXPECT_EQ(buttonText(QStringLiteral("a&b&&c")), QStringLiteral("a&&b&&&&c"));
}

TEST_F(TagEditorTest, HundredsOfChipsScrollInsideTheWindow)
{
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("tag number %1").arg(i));
    library->setTags(QStringLiteral("b2"), many);
    QPointer<TagEditor> editor = openEditor(QStringLiteral("b2"));
    // Lets pending layout and resize events run before the height is measured.
    QApplication::processEvents();
    EXPECT_LE(editor->height(), window.height());
    editor->cancel();
}

TEST_F(TagEditorTest, TheSheetOpensForTextsOnly)
{
    QStringList shown;
    TagSheet sheet(&window, *library, [&](const QString& tag) { shown.append(tag); });
    sheet.setSense(sense);
    NotificationCenter& center = NotificationCenter::shared();

    // A number instead of a text is ignored by both notices.
    center.post(QStringLiteral("quillmar.editTags"), 42);
    center.post(QStringLiteral("quillmar.showTag"), 42);
    EXPECT_FALSE(sheet.editing());
    EXPECT_TRUE(shown.isEmpty());

    center.post(QStringLiteral("quillmar.showTag"), QStringLiteral("cities"));
    EXPECT_EQ(shown, QStringList{"cities"});

    center.post(QStringLiteral("quillmar.editTags"), QStringLiteral("a1"));
    ASSERT_EQ(sheet.editing(), QStringLiteral("a1"));
    QPointer<TagEditor> first = sheet.editor();
    // Return adds "tidal" before the second request arrives; text only typed would be dropped.
    first->setTyped(QStringLiteral("tidal"));
    QTest::keyClick(first->field(), Qt::Key_Return);

    // A second request closes the first editor, keeping its edit.
    center.post(QStringLiteral("quillmar.editTags"), QStringLiteral("a2"));
    EXPECT_EQ(sheet.editing(), QStringLiteral("a2"));
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(tagsOf("a1"), (QStringList{"rivers", "tidal"}));
    ASSERT_TRUE(sheet.editor());
    EXPECT_EQ(sheet.editor()->id(), QStringLiteral("a2"));

    sheet.editor()->finish();
    EXPECT_FALSE(sheet.editing());
}

// However the sheet opens (the menus, the reader's key and the list's menu
// all ask by the same notice), what is typed is told with its article at each
// change, and told gone once Return added it, Escape or the window frame
// dropped it, or another article's sheet took its place (which adds nothing
// typed). A quit, which closes the sheet as the application's own close,
// adds nothing and tells nothing: what was typed last stays told.
TEST_F(TagEditorTest, TheSheetTellsWhatIsTypedUntilItIsAddedOrDropped)
{
    TagSheet sheet(&window, *library, {});
    sheet.setSense(sense);
    using Told = QPair<QString, QString>;
    QList<Told> told;
    QObject::connect(&sheet, &TagSheet::typedChanged,
                     [&](const QString& id, const QString& text) { told.append({id, text}); });
    // value() gives an empty pair when nothing has been told yet, where last() would not be
    // allowed.
    const auto last = [&] { return told.value(told.size() - 1); };
    NotificationCenter& center = NotificationCenter::shared();

    center.post(QStringLiteral("quillmar.editTags"), QStringLiteral("a1"));
    ASSERT_TRUE(sheet.editor());
    QTest::keyClicks(sheet.editor()->field(), QStringLiteral("ti"));
    EXPECT_EQ(told, (QList<Told>{{"a1", "t"}, {"a1", "ti"}}));
    QTest::keyClick(sheet.editor()->field(), Qt::Key_Return);
    EXPECT_EQ(last(), Told("a1", ""));
    EXPECT_EQ(tagsOf("a1"), (QStringList{"rivers", "ti"}));

    QTest::keyClicks(sheet.editor()->field(), QStringLiteral("x"));
    EXPECT_EQ(last(), Told("a1", "x"));
    QTest::keyClick(sheet.editor(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.editing());
    EXPECT_EQ(last(), Told("a1", ""));
    // Escape drops the typed "x" and also takes back "ti", which Return had added since this
    // editor opened.
    EXPECT_EQ(tagsOf("a1"), (QStringList{"rivers"}));

    // Opened on what was typed before, as after a start.
    sheet.edit(QStringLiteral("a2"), QStringLiteral("kept"));
    ASSERT_TRUE(sheet.editor());
    EXPECT_EQ(sheet.editor()->field()->text(), QStringLiteral("kept"));
    EXPECT_EQ(last(), Told("a2", "kept"));
    center.post(QStringLiteral("quillmar.editTags"), QStringLiteral("b1"));
    // Looks through all that was told, so something told later for the new article would not
    // matter.
    EXPECT_TRUE(told.contains(Told("a2", "")));
    EXPECT_EQ(tagsOf("a2"), (QStringList{"rivers"}));

    QTest::keyClicks(sheet.editor()->field(), QStringLiteral("y"));
    EXPECT_EQ(last(), Told("b1", "y"));
    sheet.editor()->dismiss(); // as the window frame closes it
    EXPECT_FALSE(sheet.editing());
    EXPECT_EQ(last(), Told("b1", ""));
    EXPECT_EQ(tagsOf("b1"), (QStringList{"cities"}));

    // The application closing its windows as it quits.
    center.post(QStringLiteral("quillmar.editTags"), QStringLiteral("b1"));
    ASSERT_TRUE(sheet.editor());
    QTest::keyClicks(sheet.editor()->field(), QStringLiteral("z"));
    const qsizetype before = told.size();
    // A plain close(), not dismiss(): this is the path that leaves the last typed text told.
    sheet.editor()->close();
    EXPECT_FALSE(sheet.editing());
    EXPECT_EQ(told.size(), before);
    EXPECT_EQ(last(), Told("b1", "z"));
    EXPECT_EQ(tagsOf("b1"), (QStringList{"cities"}));
}

// The sheet as the article menu opens it: its title shows whole, or in two
// lines ending at a word with "…", never cut through a line.
TEST_F(TagEditorTest, ALongTitleShowsInTwoLinesEndingAtAWord)
{
    const struct {
        const char* name;
        QString title;
        bool whole;
    } cases[] = {
        {"short", "shown", true},
        {"two lines", "The lighthouse keepers who kept the northern coast lit", true},
        {"long", "The long and winding history of the lighthouse keepers who kept the northern coast lit through a "
                 "century of storms, wars and strikes, told by their grandchildren",
         false},
        {"one long word", QString(160, u'w'), false},
    };
    TagSheet sheet(&window, *library, [](const QString&) {});
    sheet.setSense(sense);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library->rename(QStringLiteral("a1"), c.title);
        NotificationCenter::shared().post(QStringLiteral("quillmar.editTags"), QStringLiteral("a1"));
        QPointer<TagEditor> editor = sheet.editor();
        ASSERT_TRUE(editor);
        // Widths and heights mean little until the window is on screen and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        auto* label = editor->findChild<QLabel*>(QStringLiteral("tagTitle"));
        ASSERT_TRUE(label);
        ASSERT_EQ(label->text(), editor->titleText());
        const QStringList lines = label->text().split(u'\n');
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << qPrintable(line);
        // Every line of the text is inside the label.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_GE(label->height(), lines.size() * label->fontMetrics().lineSpacing());
        // A word longer than a line is broken inside it.
        QString shown = lines.join(c.title.contains(u' ') ? QStringLiteral(" ") : QString());
        if (c.whole) {
            EXPECT_EQ(shown, c.title);
        } else {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
            shown.chop(1);
            EXPECT_TRUE(c.title.startsWith(shown)) << qPrintable(shown);
            if (c.title.contains(u' ')) {
                // The first character left out must be a blank, which shows that the text stops at
                // the end of a word.
                EXPECT_EQ(c.title.at(shown.size()), u' ') << "cut inside a word: " << qPrintable(shown);
            }
        }
        // Closes this editor so that the next round opens one on the renamed article.
        editor->finish();
    }
}

TEST(FlowLayoutTest, PlacesWidgetsAsTheGeometrySays)
{
    QWidget box;
    auto* layout = new FlowLayout(8, &box);
    for (int i = 0; i < 3; ++i) {
        // Adding it to the layout gives the child to box, which deletes it.
        auto* child = new QWidget;
        child->setFixedSize(40, 20);
        layout->addWidget(child);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    // Two of 40 with a gap of 8 take 88 of the 100, so the third starts a second line: 20 + 8 + 20
    // = 48.
    EXPECT_EQ(layout->heightForWidth(100), 48);
    // A hint has no width to wrap at, so it is the 380 by 20 that flowSize gives without one.
    EXPECT_EQ(layout->sizeHint(), QSize(380, 20));
    layout->setGeometry(QRect(0, 0, 100, 48));
    EXPECT_EQ(layout->itemAt(1)->geometry(), QRect(48, 0, 40, 20));
    EXPECT_EQ(layout->itemAt(2)->geometry(), QRect(0, 28, 40, 20));
}

} // namespace
} // namespace quillmar
