#include "window/views/file_panels.h"

#include "platform/defaults.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QSignalSpy>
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
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return {};
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(folder);
    const QModelIndex root = model->index(folder);
    // The folder is read on the model's own thread; a parent folder may be
    // reported first. Every folder here holds something the filter lets through.
    (void)QTest::qWaitFor(
        [&] {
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
    names.sort();
    return names;
}

// Runs `answer` on the panel that `window` opens next, once it shows.
void whenPanelShows(QWidget& window, std::function<void(QFileDialog&)> answer)
{
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, answer] {
        for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
            if (dialog->isVisible()) {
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
    Defaults::shared().remove(QStringLiteral("importFolder"));
    QTemporaryDir notes;
    QFile file(notes.filePath(QStringLiteral("links.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget window;
    FilePanels panels(&window);

    QString startedIn;
    whenPanelShows(window, [&](QFileDialog& dialog) {
        startedIn = dialog.directory().absolutePath();
        dialog.setDirectory(notes.path());
        dialog.selectFile(file.fileName());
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
    EXPECT_FALSE(panels.chooseImportFile());
    EXPECT_EQ(startedIn, QDir(notes.path()).absolutePath()) << "the folder of the last import";

    // A cancelled panel changes nothing; a folder that went is not offered.
    ASSERT_TRUE(notes.remove());
    whenPanelShows(window, [&](QFileDialog& dialog) {
        startedIn = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_FALSE(panels.chooseImportFile());
    EXPECT_EQ(startedIn, QDir::homePath());
}

TEST(FilePanels, FiltersGoByTypeInAnyLetterCaseAndThePropertyListByName)
{
    QTemporaryDir dir;
    for (const char* name : {"BOOK.PDF", "paper.pdf", "story.epub", "links.csv", "Bookmarks.plist", "notes.txt",
                             "page.HTML", "data.json", "picture.png", "Note.md", "draft.markdown"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget window;
    FilePanels panels(&window);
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
    EXPECT_EQ(readingList->directory().absolutePath(), QDir::homePath());
    EXPECT_EQ(readingList->labelText(QFileDialog::Accept), "Import");
    EXPECT_EQ(listed(*readingList, dir.path()), QStringList{"Bookmarks.plist"});
}
