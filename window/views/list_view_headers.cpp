// The list's publication headers and Daily shelf: taps, the "Latest"
// popover, dragging a header onto another, their menus and help texts, and
// the pace measured for the headers on screen.
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/views/column_menus.h"
#include "window/views/publication_menus.h"
#include "window/window_state.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace quillmar {

bool ListView::pressHeaderOrShelf(const ListRow& row, qsizetype index, const QPoint& point)
{
    switch (row.kind) {
    case ListRowKind::dailyShelf:
        m_content.toggleDailyFold();
        return true;
    case ListRowKind::dailyRow:
        if (row.daily)
            m_content.tapDaily(row.daily->item);
        return true;
    case ListRowKind::publicationHeader: {
        if (!row.publication)
            return false;
        const QRect content = ListRowDelegate::contentRect(row, QRect(0, 0, viewport()->width(), 1));
        const PublicationHeader header = ListRowDelegate::publicationHeader(row, context(), int(index));
        const std::optional<QRect> latest = PublicationHeaderPainter::latestRect(header, content.width());
        if (latest && PublicationHeaderPainter::latestShown(header) &&
            latest->translated(content.left(), 0).contains(point)) {
            if (openLatest) {
                const QRect button(viewport()->mapToGlobal(QPoint(
                                       content.left() + latest->left(), m_tops[index] - verticalScrollBar()->value() + latest->top())),
                                   latest->size());
                if (QWidget* popover = openLatest(*row.publication, button)) {
                    m_latestOpen = row.publication->key;
                    connect(popover, &QObject::destroyed, this, [this] {
                        m_latestOpen.reset();
                        viewport()->update();
                    });
                    viewport()->update();
                }
            }
            return true;
        }
        // Folded on release: a press may become a drag of the header.
        m_pressAt = point;
        m_pressedHeader = row.publication->name;
        return true;
    }
    default:
        return false;
    }
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The chevron turns with the rebuild that follows.
    if (m_pressedHeader && event->button() == Qt::LeftButton)
        m_content.togglePublicationFold(*m_pressedHeader);
    m_pressAt.reset();
    m_pressedHeader.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ListView::startHeaderDrag(QMouseEvent* event)
{
    if (!m_pressedHeader || !m_pressAt)
        return;
    const QPoint point = event->position().toPoint();
    const int top = verticalScrollBar()->value();
    std::optional<qsizetype> index = rowUnder(point);
    const QPoint local = index ? QPoint(point.x(), point.y() + top - m_tops[*index]) : point;
    if ((local - *m_pressAt).manhattanLength() < QApplication::startDragDistance() && index &&
        m_rows.rows[*index].publication && m_rows.rows[*index].publication->name == *m_pressedHeader)
        return;
    const QString name = *m_pressedHeader;
    m_pressAt.reset();
    m_pressedHeader.reset();
    auto* drag = new QDrag(this);
    // Its own type: dropped anywhere but on a header, a name must not be
    // taken for a link to save.
    auto* mime = new QMimeData;
    mime->setData(publicationDragType, name.toUtf8());
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

const PublicationHeaderRow* ListView::headerUnder(const QPoint& point)
{
    const std::optional<qsizetype> index = rowUnder(point);
    if (!index || m_rows.rows[*index].kind != ListRowKind::publicationHeader)
        return nullptr;
    return m_rows.rows[*index].publication.get();
}

void ListView::trackDropTarget(const QPoint& point)
{
    const PublicationHeaderRow* header = headerUnder(point);
    const std::optional<QString> over = header ? std::optional<QString>(header->name) : std::nullopt;
    if (over == m_dragOver)
        return;
    // Enter the new header first, then leave the old: a leave clears only
    // the header it names.
    if (over)
        m_content.setDropTarget(true, *over);
    if (m_dragOver)
        m_content.setDropTarget(false, *m_dragOver);
    m_dragOver = over;
    viewport()->update();
}

void ListView::clearDropTarget()
{
    if (m_dragOver)
        m_content.setDropTarget(false, *m_dragOver);
    m_dragOver.reset();
    viewport()->update();
}

// Menus open with popup(), never exec(): a library change while one is open
// rebuilds the rows, and nothing a menu's actions use may be a row. Each
// action holds copies of what it acts on.
QMenu* ListView::menuAt(const QPoint& point)
{
    const std::optional<qsizetype> index = rowUnder(point);
    const ListRow* row = index ? &m_rows.rows[*index] : nullptr;
    const auto made = [this] {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        return menu;
    };
    QMenu* menu = nullptr;
    switch (row ? row->kind : ListRowKind::runHeader) {
    case ListRowKind::article:
        // An arriving article has no menu.
        return row->article && articleMenu ? articleMenu(*row->article) : nullptr;
    case ListRowKind::dailyRow:
        if (!row->daily)
            return nullptr;
        // A suggestion already in the library is that article.
        if (row->daily->article)
            return articleMenu ? articleMenu(*row->daily->article) : nullptr;
        menu = made();
        fillDailyMenu(*menu, m_content, *row->daily);
        break;
    case ListRowKind::publicationHeader:
        if (!row->publication || !publicationMenu)
            return nullptr;
        menu = made();
        publicationMenu(*menu, *row->publication);
        break;
    case ListRowKind::highlight:
        if (row->article && !row->highlights.isEmpty()) {
            menu = made();
            highlightMenu(*menu, m_content, row->highlights.first(), *row->article);
            break;
        }
        [[fallthrough]];
    default:
        // The background, run headers, the Daily shelf's header and the
        // other rows: the list's options.
        menu = made();
        listOptionsMenu(*menu, m_content, m_state);
        break;
    }
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void ListView::noteShownHeaders(int top, int bottom)
{
    QList<QUrl> sources;
    for (qsizetype i = rowAt(top); i >= 0 && i < m_rows.rows.size() && m_tops[i] < bottom; ++i) {
        const ListRow& row = m_rows.rows[i];
        if (row.kind == ListRowKind::publicationHeader && row.publication && row.publication->source &&
            row.publication->hasLibrary)
            sources.append(*row.publication->source);
    }
    if (sources == m_shownSources)
        return;
    m_shownSources = sources;
    m_content.headersShown(sources);
}

void ListView::tickSpinner()
{
    m_spinnerPhase = std::fmod(m_spinnerPhase + 1.0 / 12, 1.0);
    viewport()->update();
}

QString ListView::helpAt(const QPoint& point)
{
    const std::optional<qsizetype> index = rowUnder(point);
    if (!index)
        return {};
    const ListRow& row = m_rows.rows[*index];
    // A failed save's reason shows two lines; the whole of it here.
    if (row.kind == ListRowKind::failedSave && row.pending)
        return row.pending->error.value_or(QString());
    if (!row.publication)
        return {};
    const QRect content = ListRowDelegate::contentRect(row, QRect(0, 0, viewport()->width(), 1));
    const PublicationHeader header = ListRowDelegate::publicationHeader(row, context(), -1);
    const QPoint local(point.x() - content.left(), point.y() + verticalScrollBar()->value() - m_tops[*index]);
    if (const std::optional<QRect> mark = PublicationHeaderPainter::followMarkRect(header, content.width());
        mark && mark->adjusted(-2, -2, 2, 2).contains(local))
        return followMarkHelp;
    return headerHelp(*row.publication);
}

bool ListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace quillmar
