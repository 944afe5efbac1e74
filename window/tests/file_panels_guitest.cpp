/*
 * Exercises the file panels by opening them for real and answering them from a timer, since a
 * choosing call doesn't return until its panel closes. Each test sets up files in temporary
 * folders, arranges the answer first, then makes the call and checks where the panel started and
 * what it returned. The last folders live in the shared Defaults, which outlast a single test, so
 * the tests clear the keys they depend on. Filters are checked on panels that are built but not
 * run, by reading the dialog's own file model.
 */
#include "window/views/file_panels.h"

#include "platform/defaults.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillmar;

namespace {

// The names the dialog lists in `folder` once it has read it.
QStringList listed(QFileDialog& dialog, const QString& folder)
{
    // The model belongs to Qt's own widget dialog. Without one the list comes back empty, so the
    // caller's comparison fails instead of a null pointer being used.
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return {};
    // The spy must be in place before setDirectory(), or a quick load could be reported unheard.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(folder);
    const QModelIndex root = model->index(folder);
    // The folder is read on the model's own thread; a parent folder may be
    // reported first. Every folder here holds something the filter lets through.
    (void)QTest::qWaitFor(
        [&] {
            // Both conditions are needed: the signal may be for a parent folder, and the rows may
            // not be in yet when it comes. After five seconds the code goes on with whatever rows
            // there are.
            const bool ours = std::any_of(loaded.begin(), loaded.end(),
                                          [&](const QList<QVariant>& args) { return args.value(0).toString() == folder; });
            return ours && model->rowCount(root) > 0;
        },
        5000);
    QStringList names;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        // Files a filter leaves out stay in the model, disabled, on some styles.
        if (model->flags(index) & Qt::ItemIsEnabled)
            names.append(model->fileName(index));
    }
    // Sorting makes the result independent of the model's order. It is case-sensitive, so capitals
    // come first: "BOOK.PDF" before "paper.pdf", and "Note.md" before "data.json".
    names.sort();
    return names;
}

// Runs `answer` on the panel that `window` opens next, once it shows.
void whenPanelShows(QWidget& window, std::function<void(QFileDialog&)> answer)
{
    // Must be set up before the call that opens the panel: that call blocks in the dialog's event
    // loop, and the timer fires inside it. The answer has to close the panel, or the call never
    // returns.
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, answer] {
        for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
            // Dialogs from earlier calls may still be children of the window, so only a visible
            // one is answered.
            if (dialog->isVisible()) {
                // Stopped before the answer runs, so the panel is answered once. The timer is
                // deleted later because its own handler is still running.
                timer->deleteLater();
                timer->stop();
                answer(*dialog);
                return;
            }
        }
    });
    timer->start();
}

} // namespace

TEST(FilePanels, TheImportPanelStartsInTheFolderLastImportedFromElseAtHome)
{
    // Clears the remembered folder so that the first call below counts as a first import.
    Defaults::shared().remove(QStringLiteral("importFolder"));
    QTemporaryDir notes;
    QFile file(notes.filePath(QStringLiteral("links.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget window;
    FilePanels panels(&window);

    QString startedIn;
    whenPanelShows(window, [&](QFileDialog& dialog) {
        // Read before the directory is changed, as this is the folder the panel chose for itself.
        startedIn = dialog.directory().absolutePath();
        dialog.setDirectory(notes.path());
        dialog.selectFile(file.fileName());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const std::optional<QUrl> chosen = panels.chooseImportFile();
    EXPECT_EQ(startedIn, QDir::homePath()) << "first import: the home folder, never the working folder";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->toLocalFile(), file.fileName());

    whenPanelShows(window, [&](QFileDialog& dialog) {
        startedIn = dialog.directory().absolutePath();
        dialog.reject();
    });
    // A rejected panel gives an empty result, and the start folder read on the way is the one the
    // accepted import came from.
    EXPECT_FALSE(panels.chooseImportFile());
    EXPECT_EQ(startedIn, QDir(notes.path()).absolutePath()) << "the folder of the last import";

    // A cancelled panel changes nothing; a folder that went is not offered.
    ASSERT_TRUE(notes.remove());
    // The stored folder no longer exists, so the panel has to fall back to the home folder.
    whenPanelShows(window, [&](QFileDialog& dialog) {
        startedIn = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_FALSE(panels.chooseImportFile());
    EXPECT_EQ(startedIn, QDir::homePath());
}

// Started from a folder that is not home, as a desktop entry may start it:
// each panel opens first at home (Export in Documents), then in the folder
// it last took a file from, its own and no other panel's.
TEST(FilePanels, EveryPanelStartsInItsOwnLastFolderElseHomeNeverTheWorkingFolder)
{
    // Three separate folders, so a start in the home folder, the working folder or a chosen folder
    // can't be mistaken for one another.
    QTemporaryDir home, working, chosen;
    // Both values belong to the whole process, so they are kept here and put back at the end.
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldWorking = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    // Asked for after HOME is changed, since the location is normally derived from it.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder is created only when it lies in the temporary home. If the system places
    // Documents elsewhere, nothing is made there and it must already exist.
    if (documents.startsWith(home.path())) {
        ASSERT_TRUE(QDir().mkpath(documents));
    }
    ASSERT_TRUE(QFileInfo(documents).isDir()) << documents.toStdString();

    QWidget window;
    FilePanels panels(&window);
    // One row for each panel. file is null for the export, which names a file to be written and so
    // needs none on disk; run tells whether the panel returned a choice.
    struct Panel {
        const char* name;
        const char* key;
        QString startsIn;
        const char* file; // chosen in the panel's second folder
        std::function<bool()> run;
    };
    const Panel rows[] = {
        {"Add PDF", panelFolderKey::pdf, home.path(), "paper.pdf", [&] { return !panels.chooseBooks(false).isEmpty(); }},
        {"Add EPUB Book", panelFolderKey::epub, home.path(), "story.epub",
         [&] { return !panels.chooseBooks(true).isEmpty(); }},
        {"Import", panelFolderKey::import, home.path(), "links.csv", [&] { return bool(panels.chooseImportFile()); }},
        {"Import Safari Reading List", panelFolderKey::readingList, home.path(), "Bookmarks.plist",
         [&] { return bool(panels.chooseReadingList()); }},
        {"Export Highlights", panelFolderKey::exporting, documents, nullptr,
         [&] { return bool(panels.saveHighlights(QStringLiteral("Quillmar Highlights.md"))); }},
    };
    // All keys are cleared before the first panel runs, so each row begins with a first use.
    for (const Panel& row : rows)
        Defaults::shared().remove(QString::fromLatin1(row.key));
    for (const Panel& row : rows) {
        SCOPED_TRACE(row.name);
        // Each panel gets a folder named after its key, so a panel that read another's key would
        // start in a visibly different place.
        const QString folder = chosen.filePath(QString::fromLatin1(row.key));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + u'/' + QString::fromLatin1(row.file ? row.file : "Quillmar Highlights.md");
        if (row.file) {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        QString startedIn;
        whenPanelShows(window, [&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            // The file's whole path typed into the name field.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setText(file);
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        // The first run accepts, which makes the panel remember the file's folder; the second only
        // looks at where it starts and cancels.
        EXPECT_TRUE(row.run());
        EXPECT_EQ(startedIn, QDir(row.startsIn).absolutePath()) << "first use";

        whenPanelShows(window, [&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_FALSE(row.run());
        EXPECT_EQ(startedIn, QDir(folder).absolutePath()) << "the folder it was last used in";
    }
    // Each keeps its own: the first panel still starts where it was used.
    whenPanelShows(window, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), QDir(chosen.filePath(QString::fromLatin1(panelFolderKey::pdf))).absolutePath());
        dialog.reject();
    });
    EXPECT_TRUE(panels.chooseBooks(false).isEmpty());

    // Cleared again because later tests count on it: the reading list panel below is expected to
    // start at home.
    for (const Panel& row : rows)
        Defaults::shared().remove(QString::fromLatin1(row.key));
    // Done before the temporary folders are destroyed, so the process isn't left in a folder that
    // is gone.
    QDir::setCurrent(oldWorking);
    qputenv("HOME", oldHome);
}

TEST(FilePanels, FiltersGoByTypeInAnyLetterCaseAndThePropertyListByName)
{
    QTemporaryDir dir;
    // Capitals in "BOOK.PDF" and "page.HTML" test the letter case. "picture.png" is there to be
    // left out by every panel.
    for (const char* name : {"BOOK.PDF", "paper.pdf", "story.epub", "links.csv", "Bookmarks.plist", "notes.txt",
                             "page.HTML", "data.json", "picture.png", "Note.md", "draft.markdown"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget window;
    FilePanels panels(&window);
    // The test owns the panels it makes. They are declared after the window, so they are deleted
    // before it.
    std::unique_ptr<QFileDialog> pdf(panels.makeBookPanel(false));
    EXPECT_EQ(listed(*pdf, dir.path()), (QStringList{"BOOK.PDF", "paper.pdf"}));
    EXPECT_EQ(pdf->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(pdf->labelText(QFileDialog::Accept), "Add");

    std::unique_ptr<QFileDialog> epub(panels.makeBookPanel(true));
    EXPECT_EQ(listed(*epub, dir.path()), QStringList{"story.epub"});

    std::unique_ptr<QFileDialog> import(panels.makeImportPanel());
    EXPECT_EQ(listed(*import, dir.path()),
              (QStringList{"Bookmarks.plist", "Note.md", "data.json", "draft.markdown", "links.csv", "notes.txt",
                           "page.HTML"}));
    auto* message = import->findChild<QLabel*>("panelMessage");
    ASSERT_TRUE(message) << "the import message shows inside the panel";
    EXPECT_TRUE(message->text().startsWith("A note in Markdown"));

    std::unique_ptr<QFileDialog> readingList(panels.makeReadingListPanel());
    // Checked before listed(), which moves the dialog to another folder.
    EXPECT_EQ(readingList->directory().absolutePath(), QDir::homePath());
    EXPECT_EQ(readingList->labelText(QFileDialog::Accept), "Import");
    EXPECT_EQ(listed(*readingList, dir.path()), QStringList{"Bookmarks.plist"});
}
