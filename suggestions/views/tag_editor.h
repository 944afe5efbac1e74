#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quillmar {

class Library;
class TagSense;

// Edits one article's tags over the main window: its tags as chips, a field
// for a new one, suggestions and the library's tags. Every edit reaches the
// article at once; Cancel puts back the tags it had when first shown. Only
// Done and Return in the field add what is typed: closed by the window frame
// it keeps every edit and drops what is typed; closed as the application
// quits it keeps every edit and leaves what is typed in the field.
class TagEditor final : public QDialog {
    Q_OBJECT
public:
    TagEditor(Library& library, TagSense& sense, const QString& id, QWidget* parent = nullptr);

    const QString& id() const { return m_id; }
    // Reads the library again and redraws what changed.
    void refresh();
    // The field a tag is typed into; `setTyped` puts text there as if typed.
    QLineEdit* field() const { return m_field; }
    void setTyped(const QString& text);

    // What is on show, for tests and screenshots.
    QString titleText() const;
    QStringList chipTexts() const;
    QStringList suggestionButtonTexts() const;
    QString headingText() const;
    QStringList libraryButtonTexts() const;

    // Whether it closed as the application quit, its field as it was.
    bool leftForQuit() const { return m_leftForQuit; }

public slots:
    void cancel();
    void finish();
    // Closes it as the platform does: every edit stands, what is typed is dropped.
    void dismiss();
    void reject() override { cancel(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addTyped();
    void restyle();
    void rebuildChips(const QStringList& tags);
    void rebuildSuggestions(const QStringList& tags);
    void rebuildLibraryTags(const QStringList& tags);
    void fitChips();
    void fitHeight();

    QPointer<Library> m_library;
    TagSense& m_sense;
    QString m_id;
    std::optional<QStringList> m_before;
    bool m_leftForQuit = false;

    QLabel* m_title = nullptr;
    QScrollArea* m_chipsArea = nullptr;
    QWidget* m_chips = nullptr;
    QLineEdit* m_field = nullptr;
    QWidget* m_suggestedRow = nullptr;
    QWidget* m_libraryBox = nullptr;
    QLabel* m_heading = nullptr;
    QWidget* m_libraryTags = nullptr;
    QVBoxLayout* m_libraryLayout = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_done = nullptr;

    // What the pieces were last built from; a change of colours builds all.
    std::optional<QStringList> m_shownChips;
    std::optional<QStringList> m_shownSuggestions;
    std::optional<QStringList> m_shownLibrary;
};

// A button's text for a tag: "&" doubled, so no tag becomes a shortcut.
QString buttonText(const QString& tag);

} // namespace quillmar
