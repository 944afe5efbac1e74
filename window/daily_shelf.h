#pragma once

// The Daily shelf's steps over the window's state: which suggestion is being
// fetched, a keep asked for before its preview exists, and what a tap, a
// keep, a praise, a decline and the fold do. The rows it hands the list are
// values (list/daily_rows.h); the window's views call these and redraw on
// WindowState::changed. Main thread only.

#include "list/daily_rows.h"
#include "list/list_motion.h"
#include "window/shelf_services.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Library;
class WindowState;

class DailyShelf final : public QObject {
    Q_OBJECT
public:
    // `library` may be null (then the shelf is empty). `openOutside` hands
    // an address to the desktop.
    DailyShelf(WindowState& state, Library* library, std::function<void(const QUrl&)> openOutside,
               QObject* parent = nullptr);

    void setOperations(DailyShelfOperations operations);
    const DailyShelfMarks& marks() const { return m_marks; }

    // One row for each suggestion, in the order of `Daily.items`. A change
    // of their number since the last rows is announced first as a motion.
    QList<DailyRowValues> rows();
    bool folded() const;
    void toggleFold();

    // A click: selects the saved article or the preview, else fetches it.
    void tap(const DailyRead& item);
    // "Save to Reading List": kept at once when its preview is there, else
    // once the fetch brings it.
    void save(const DailyRead& item);
    // Keeps the preview as a saved article and selects it.
    void keep(const DailyRead& item);
    // Fetches the suggestion as a preview and selects it.
    void open(const DailyRead& item);
    void praise(const QUrl& url);
    // "Not for Me".
    void decline(const DailyRead& item);
    void openInBrowser(const DailyRead& item);
    // The library's previews changed: a fetched suggestion stops spinning,
    // and one waiting to be kept is kept.
    void previewsChanged();
    // The suggestion's saved article, if any.
    std::optional<Article> article(const DailyRead& item) const;

signals:
    // The change that follows runs inside this animation.
    void motion(ListMotion motion);

private:
    QCoro::Task<> fetch(DailyRead item);
    void select(const QString& id);
    void marksChanged();

    WindowState& m_state;
    QPointer<Library> m_library;
    std::function<void(const QUrl&)> m_openOutside;
    DailyShelfOperations m_operations;
    DailyShelfMarks m_marks;
    qsizetype m_previewCount = 0;
    bool m_watchingPreviews = false;
    std::optional<qsizetype> m_shownCount; // suggestions in the last rows
};

} // namespace quillmar
