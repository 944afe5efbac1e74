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
// article at once; Cancel puts back the tags it had when first shown, and
// closing by the window frame or by a quit keeps every edit and adds what is
// typed, as Done does.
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

public slots:
    void cancel();
    void finish();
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
