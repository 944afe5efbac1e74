#pragma once

#include "list/list_model.h"
#include "list/list_scale.h"
#include "reader/reader_page.h"
#include "reader/shared_quote.h"
#include "saving/sign_in_request.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quillmar {

class Library;

// The main window's own state: private to one window, starting afresh with
// it and never stored. Focus fields say which field or the list has the
// keyboard. The behaviour that changes each field belongs to the part of the
// window that owns it; this is only where the fields live.
struct WindowFields {
    std::optional<QString> selection;   // article in the reader (a "preview-" id for a Daily suggestion)
    double listScale = kDefaultListScale;
    bool showArchive = false;
    QList<Heading> headings;            // contents of the shown article, as the reader reports them
    int section = -1;                   // heading the reader is in; -1 for none
    bool showingContents = false;
    bool showStarred = false;
    std::optional<QString> tagged;      // tag the list is filtered by
    bool showingListen = false;
    bool adding = false;                // the add-link row is shown
    int addGeneration = 0;              // which opening of the add-link row is current
    QString linkText;
    bool linkFilled = false;            // the text is a copied link put in for the person: it shows selected
    bool dropping = false;
    bool showingText = false;
    std::optional<double> dragStartWidth;
    std::optional<QString> scrollTarget;
    std::optional<QString> linkError;
    bool finding = false;               // the search row is shown
    QString query;
    std::optional<int> budget;          // minutes
    std::optional<SharedQuote> sharing; // quote whose share sheet is open
    bool showHighlights = false;
    std::optional<QString> renamingID;
    QString renameText;
    bool renameResumed = false;         // the text was typed before Quillmar ended: the next key goes after it
    bool chromeAway = false;
    std::optional<QString> jumpTo;      // highlight text the reader is to find
    int jumpAgain = 0;                  // rises when the passage shown is asked for again (Return in the search too)
    bool findFocused = false;
    std::optional<SignInRequest> signingIn;
    std::optional<QString> importNote;   // outcome of an import, shown in the "Import" alert
    std::optional<QString> folderFor;   // stays none: folder grouping is off
    QString folderText;
    bool linkFocused = false;
    bool listFocused = false;
    std::optional<QString> dropTarget;
    std::optional<QString> deletingPublication;
    std::optional<QString> cannotFollow;

    bool operator==(const WindowFields&) const = default;
};

// One main window's state: its own fields, its persisted settings (read
// through window_settings.h at every use) and its reading list. One coarse
// signal tells the window's views to read again; it also fires when another
// window or the Settings window changes one of the window's settings.
// Main thread only.
class WindowState final : public QObject {
    Q_OBJECT
public:
    // `library` is the process's one library (may be null in tests that give
    // the list its articles directly).
    explicit WindowState(Library* library = nullptr, QObject* parent = nullptr);

    // Folder grouping of the list is never offered.
    static constexpr bool useFolders = false;

    const WindowFields& fields() const { return m_fields; }

    // Applies a change to the window's fields and announces it when anything
    // changed: state.update([](WindowFields& f) { f.query = "x"; });
    template <typename Change>
    void update(Change&& change)
    {
        WindowFields changed = m_fields;
        change(changed);
        apply(std::move(changed));
    }

    // The list's derived values for this window (the list order, runs, ...).
    ListModel& list() { return m_list; }
    // The fields and settings the list reads.
    ListState listState() const;

    // Rises at every change the list's rows may show: a field other than
    // the selection and the scroll target that goes with it, a window
    // setting, or something outside the fields (touch). A step of the
    // selection alone leaves it.
    quint64 rowsRevision() const { return m_rowsRevision; }
    // Something the views show that lives outside the fields changed: they
    // read again.
    void touch();

    // Folds or unfolds a run ("carry", "saved", "follow").
    void toggleRun(const QString& runID);
    // Takes the system's list scale again (when the application becomes active).
    void refreshListScale();

signals:
    void changed();

private:
    void apply(WindowFields fields);
    void announce();

    WindowFields m_fields;
    ListModel m_list;
    quint64 m_rowsRevision = 0;
};

} // namespace quillmar
