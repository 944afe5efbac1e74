#pragma once

// The listen queue as the listen panel's lower half: the header with the
// queue's summary, the article the queue plays with its scrubber (or "Play
// from the top"), the numbered list of upcoming articles, and the button
// that adds the open article or takes it out. What it shows comes from
// showQueue (listening/queue_rules.h); it redraws on every change of the
// library, the speaker and the player. Main thread only.

#include "listening/queue_rules.h"
#include "store/article.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace quillmar {

class AudioMaker;
class AudioPlayer;
class ClampedTitle;
class Library;
class ListenQueue;
class Speaker;

// The upcoming rows, keyed by article id.
class QueueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr const char* mimeType = "application/x-quillmar-queue-ids";

    using QAbstractListModel::QAbstractListModel;
    // Replaces the rows; a list of the same ids in the same order only
    // updates the rows' texts, so views keep their state.
    void setRows(QList<QueueRowShown> rows);
    const QList<QueueRowShown>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // Drops are applied by the list itself, against the queue at that moment.
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

private:
    QList<QueueRowShown> m_rows;
};

// Paints one row: its number, the title (two lines at most) over the meta
// line, and room for the remove button at the right.
class QueueRow final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The remove button's 18 × 18 box in a row's rectangle.
    static QRect removeBox(const QRect& row);
    // Where a failed row shows "Try Again"; empty for a row without a failure.
    static QRect retryBox(const QRect& row, const QueueRowShown& shown);
};

// The list of upcoming rows: hover shows the remove button, a click plays
// (on a failed row's "Try Again": asks for its audio again), a drag
// reorders.
class QueueList final : public QListView {
    Q_OBJECT
public:
    explicit QueueList(QueueModel& model, QWidget* parent = nullptr);
    void setScrolls(bool scrolls);
    QToolButton* removeButton() const { return m_remove; }
    int hovered() const { return m_hover; }
    // Shows the remove button on this row (-1: none).
    void hover(int row);

signals:
    void playRow(int row);
    void removeRow(int row);
    void retryRow(int row);
    // The dragged ids dropped before row `drop`.
    void moveIds(const QStringList& ids, int drop);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRemoveButton();
    int retryRowAt(const QPoint& at) const;

    QueueModel& m_model;
    QToolButton* m_remove = nullptr;
    int m_hover = -1;
    int m_retryPressed = -1;
    bool m_scrolls = false;
};

// Draws the track and fill of the playing file's position; a press or drag
// moves the player there.
class Scrubber final : public QWidget {
    Q_OBJECT
public:
    explicit Scrubber(AudioPlayer& player, QWidget* parent = nullptr);
    void setFill(double fill);
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);

    AudioPlayer& m_player;
    double m_fill = 0;
};

class QueueView final : public QWidget {
    Q_OBJECT
public:
    using Play = std::function<void(const Article&)>;

    // `maker` makes the queue's audio files (none: the shared one); a row
    // shows its failures and asks it again.
    QueueView(Library& library, ListenQueue& queue, Speaker& speaker, AudioPlayer& player,
              std::optional<Article> current, Play play, QWidget* parent = nullptr, AudioMaker* maker = nullptr);

    // Reads everything again and redraws.
    void refresh();
    const QueueShown& shown() const { return m_shown; }
    QueueList& list() const { return *m_list; }
    // Moves the rows holding `ids` before row `drop` and saves the queue.
    void moveIds(const QStringList& ids, int drop);

private:
    QueueInputs inputs() const;
    void restyle();

    QPointer<Library> m_library;
    QPointer<ListenQueue> m_queue;
    Speaker& m_speaker;
    AudioPlayer& m_player;
    AudioMaker* m_maker;
    std::optional<Article> m_current;
    Play m_play;
    QueueShown m_shown;

    QueueModel m_model;
    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_playing = nullptr;
    QLabel* m_playingSymbol = nullptr;
    ClampedTitle* m_playingTitle = nullptr;
    QLabel* m_playingLine = nullptr;
    Scrubber* m_scrubber = nullptr;
    QWidget* m_playFromTopRow = nullptr;
    QToolButton* m_playFromTop = nullptr;
    QLabel* m_caption = nullptr;
    QueueList* m_list = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_toggleRow = nullptr;
    QWidget* m_rule = nullptr;
    QToolButton* m_toggle = nullptr;
    QWidget* m_space = nullptr;
};

} // namespace quillmar
