/*
 * Builds and runs the file dialogs for exporting highlights, adding books, importing and choosing
 * the Reading List file. A save or choose method gets its dialog from the matching make method,
 * blocks in exec(), then stores the folder of the chosen file under that panel's settings key,
 * where the make method finds it next time. A cancelled dialog gives an empty answer and leaves
 * the stored folder alone. Name filters come from the MIME database, or are spelled out for notes
 * and property lists.
 */
#include "window/views/file_panels.h"

#include "imports/markdown_note.h"
#include "platform/defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

namespace quillmar {

const char* const importPanelMessage =
    "A note in Markdown (from Obsidian, Bear, iA Writer or any notes app), a CSV from Pocket, Instapaper, "
    "Readwise or Matter, a bookmarks HTML file, a list of links, or your highlights from Libby or Kindle";
const char* const readingListPanelMessage = "Choose Bookmarks.plist. Safari keeps its Reading List in it.";

namespace {

// A panel made for one use. The window it belongs to may go while the panel
// runs (the application quitting): the panel then goes with it, and is not
// deleted twice.
class Panel {
public:
    explicit Panel(QFileDialog* dialog) : m_dialog(dialog) {}
    // The guarded pointer is null if the parent window has already deleted the dialog, and
    // deleting null does nothing.
    ~Panel() { delete m_dialog.data(); }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    QFileDialog* operator->() const { return m_dialog; }

private:
    QPointer<QFileDialog> m_dialog;
};

// The name filter Qt gives a MIME type ("PDF document (*.pdf)"), from the
// system's MIME database.
QString mimeFilter(const char* type)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromLatin1(type));
    // A type the system's database does not know gives an empty string, which filters() leaves
    // out, so its list can be shorter than the types asked for, or empty.
    if (!mime.isValid())
        return {};
    return mime.filterString();
}

QStringList filters(std::initializer_list<const char*> types)
{
    QStringList out;
    for (const char* type : types) {
        const QString filter = mimeFilter(type);
        if (!filter.isEmpty())
            out.append(filter);
    }
    return out;
}

const QString propertyListFilter = QStringLiteral("Property lists (*.plist)");

// Qt's own dialog, so the message has a place: a label across its top.
QFileDialog* panel(QWidget* window, const QString& title, const QStringList& nameFilters, const char* message)
{
    auto* dialog = new QFileDialog(window, title);
    // Comes before layout() is read below: the message needs the grid of Qt's widget dialog, which
    // a native dialog would not show.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setNameFilters(nameFilters);
    if (message) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* label = new QLabel(QString::fromUtf8(message), dialog);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("panelMessage"));
            // rowCount() is one past the last row in use, so the label gets a new row beneath the
            // dialog's own widgets and spans every column.
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        } else {
            // With no grid to hold a label, the message takes the place of the title so that it is
            // still shown.
            dialog->setWindowTitle(QString::fromUtf8(message));
        }
    }
    return dialog;
}

} // namespace

QStringList bookPanelFilters(bool epub)
{
    return filters({epub ? "application/epub+zip" : "application/pdf"});
}

QStringList importPanelFilters()
{
    // The notes first, as the panel's message offers them first; by the
    // extensions the importer reads, which the system's type may not all list.
    QStringList notes = QStringList(noteExtensions().cbegin(), noteExtensions().cend());
    // Sorted so that the filter reads the same whatever order the extensions come in: md and
    // markdown give "*.markdown *.md".
    notes.sort();
    for (QString& extension : notes)
        extension.prepend(QStringLiteral("*."));
    QStringList out{QStringLiteral("Markdown notes (%1)").arg(notes.join(u' '))};
    out += filters({"text/csv", "text/html", "text/plain"});
    out.append(propertyListFilter);
    out += filters({"application/json"});
    // One filter with all of them first, so any importable file shows.
    QStringList patterns;
    // Takes the patterns out of the brackets: "Property lists (*.plist)" is cut after the bracket
    // to "*.plist)", loses its last character and is split at spaces into "*.plist". Every filter
    // in the list must therefore end with its bracketed patterns, separated by single spaces.
    for (const QString& filter : std::as_const(out))
        patterns += filter.section(u'(', 1).chopped(1).split(u' ');
    // Put in front only after the loop, so it does not gather its own patterns. A file dialog
    // starts on its first name filter, which makes this the one shown at first.
    out.prepend(QStringLiteral("Importable files (%1)").arg(patterns.join(u' ')));
    return out;
}

QString panelFolder(const QString& key, const QString& otherwise)
{
    // Never the program's working folder: that is wherever it was started
    // from, which for a desktop entry is no folder of the person's choosing.
    const QString last = Defaults::shared().string(key);
    // The stored folder may have been removed or unmounted since, so it counts only while it is
    // still a directory.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return otherwise;
}

void rememberPanelFolder(const QString& key, const QUrl& file)
{
    // A remote URL has no folder on this machine to return to; the folder stored before stays.
    if (!file.isLocalFile())
        return;
    const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
    if (!folder.isEmpty())
        Defaults::shared().setValue(key, folder);
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString importPanelFolder()
{
    return panelFolder(QString::fromLatin1(panelFolderKey::import), QDir::homePath());
}

void rememberImportFolder(const QUrl& file)
{
    rememberPanelFolder(QString::fromLatin1(panelFolderKey::import), file);
}

QStringList readingListPanelFilters()
{
    return {propertyListFilter};
}

std::optional<QString> FilePanels::saveHighlights(const QString& name)
{
    const Panel dialog(makeExportPanel(name));
    // The order matters: exec() returns Rejected if the dialog was deleted while it ran, so the
    // test stops before the null pointer is used.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString file = dialog->selectedFiles().first();
    rememberPanelFolder(QString::fromLatin1(panelFolderKey::exporting), QUrl::fromLocalFile(file));
    return file;
}

QFileDialog* FilePanels::makeExportPanel(const QString& name)
{
    // filters() is empty where the MIME database lacks Markdown; value() then supplies the
    // written-out filter, so the panel has one either way.
    QFileDialog* dialog = panel(m_window, QStringLiteral("Export Highlights"),
                                {filters({"text/markdown"}).value(0, QStringLiteral("Markdown (*.md)"))}, nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added to a name typed without an extension, so "notes" is saved as "notes.md".
    dialog->setDefaultSuffix(QStringLiteral("md"));
    dialog->setDirectory(panelFolder(QString::fromLatin1(panelFolderKey::exporting), documentsFolder()));
    dialog->selectFile(name);
    return dialog;
}

QFileDialog* FilePanels::makeBookPanel(bool epub)
{
    QFileDialog* dialog = panel(m_window, epub ? QStringLiteral("Add EPUB Book") : QStringLiteral("Add PDF"),
                                bookPanelFilters(epub), nullptr);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // PDF and EPUB panels remember their folders separately; chooseBooks() must store under the
    // same choice of key that is read here.
    dialog->setDirectory(panelFolder(QString::fromLatin1(epub ? panelFolderKey::epub : panelFolderKey::pdf),
                                     QDir::homePath()));
    return dialog;
}

QFileDialog* FilePanels::makeImportPanel()
{
    QFileDialog* dialog = panel(m_window, QStringLiteral("Import"), importPanelFilters(), importPanelMessage);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(importPanelFolder());
    return dialog;
}

QFileDialog* FilePanels::makeReadingListPanel()
{
    QFileDialog* dialog = panel(m_window, QStringLiteral("Import Safari Reading List"), readingListPanelFilters(),
                                readingListPanelMessage);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    // No sandbox here: the panel starts at the user's home.
    dialog->setDirectory(panelFolder(QString::fromLatin1(panelFolderKey::readingList), QDir::homePath()));
    return dialog;
}

QList<QUrl> FilePanels::chooseBooks(bool epub)
{
    const Panel dialog(makeBookPanel(epub));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedUrls().isEmpty())
        return {};
    // Only the first file's folder is stored, however many books were chosen.
    rememberPanelFolder(QString::fromLatin1(epub ? panelFolderKey::epub : panelFolderKey::pdf),
                        dialog->selectedUrls().first());
    return dialog->selectedUrls();
}

std::optional<QUrl> FilePanels::chooseImportFile()
{
    const Panel dialog(makeImportPanel());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedUrls().isEmpty())
        return std::nullopt;
    // Stored only after a choice was accepted, so looking through other folders and cancelling
    // does not move the next start.
    rememberImportFolder(dialog->selectedUrls().first());
    return dialog->selectedUrls().first();
}

std::optional<QUrl> FilePanels::chooseReadingList()
{
    const Panel dialog(makeReadingListPanel());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedUrls().isEmpty())
        return std::nullopt;
    rememberPanelFolder(QString::fromLatin1(panelFolderKey::readingList), dialog->selectedUrls().first());
    return dialog->selectedUrls().first();
}

} // namespace quillmar
