#pragma once

// The window's file panels, Qt's own file dialogs over the main window, so
// the import and Reading List messages can show inside them (Linux file
// dialogs have no message area; Qt's own dialog takes a label above its
// buttons), and the application's keys (Quit) reach them. Each starts in
// the folder it was last used in.

#include "window/commands.h"

class QFileDialog;
class QWidget;

namespace quillmar {

// The panel filters: the MIME database matches names in any letter case,
// so "BOOK.PDF" shows; the property list goes by name, having no type there.
QStringList bookPanelFilters(bool epub);
QStringList importPanelFilters();
QStringList readingListPanelFilters();

// Where a panel starts: the folder it last took a file from (its own
// setting, `key`) while that folder is there, else `otherwise`.
QString panelFolder(const QString& key, const QString& otherwise);
void rememberPanelFolder(const QString& key, const QUrl& file);
namespace panelFolderKey {
inline constexpr const char* import = "importFolder";
inline constexpr const char* pdf = "pdfFolder";
inline constexpr const char* epub = "epubFolder";
inline constexpr const char* exporting = "exportFolder";
inline constexpr const char* readingList = "readingListFolder";
} // namespace panelFolderKey
// The user's Documents folder, else home: where highlights are first saved.
QString documentsFolder();

// Where the import panel starts: the folder of the file last imported
// through it while that folder is there, else the home folder.
QString importPanelFolder();
void rememberImportFolder(const QUrl& file);

// The import message shown in the import panel.
extern const char* const importPanelMessage;
extern const char* const readingListPanelMessage;

class FilePanels final : public Panels {
public:
    explicit FilePanels(QWidget* window) : m_window(window) {}

    std::optional<QString> saveHighlights(const QString& name) override;
    QList<QUrl> chooseBooks(bool epub) override;
    std::optional<QUrl> chooseImportFile() override;
    std::optional<QUrl> chooseReadingList() override;

    // A panel as it would open, not run (tests, screenshots).
    QFileDialog* makeExportPanel(const QString& name);
    QFileDialog* makeBookPanel(bool epub);
    QFileDialog* makeImportPanel();
    QFileDialog* makeReadingListPanel();

private:
    QWidget* m_window;
};

} // namespace quillmar
