/*
 * Shows headings as a scrolling list whose row heights are fixed before anything is painted.
 * setHeadings turns the headings into rows, and the model works out each height and the total,
 * from which the view takes its fixed size. The delegate later asks the model for a row's lines,
 * and the model breaks them to suit the height already given. Hover, keyboard position and the
 * heading being read are separate states: the first two decide the fill, the third goes into
 * contentsRows and sets the scroll position on show. Clicks and keys meet in chooseRow, which
 * hands the heading's id to the callback.
 */
#include "reader/views/contents_list.h"

#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

namespace quillmar {

namespace {

constexpr int listWidth = 280;
constexpr int maxHeight = 420;
constexpr int padX = 16;
constexpr int padY = 6;
constexpr int edge = 8;
constexpr double fontPixels = 13;

const DynamicColor background{{"E6E7EA", "1C1612"}, HexPair{"FFFFFF", "272019"}};
const DynamicColor hoverFill{{"DBDCE1", "272019"}, HexPair{"F6F6F8", "2E261E"}};
const DynamicColor nearText{{"171717", "EADFCF"}, std::nullopt};
const DynamicColor deepText{{"62646C", "B4A692"}, std::nullopt};

// At most two lines of the text, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, const QFontMetrics& metrics, int width)
{
    // Most headings fit on one line: measuring is far cheaper than a layout,
    // and a book has thousands of them.
    if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width)
        return {text.trimmed()};
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line takes everything from its start to the end of the text, with runs of
        // whitespace folded to single spaces, so the ellipsis stands for all that is dropped.
        if (lines.size() == 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // The result is never empty, because ContentsModel::lines reads an empty list as a row not
    // broken yet.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

// The rows and their heights. Heights come from the sum of each text's
// character advances, cached per character, and only a width near the limit
// is shaped for real: a book has thousands of headings. Lines are broken when
// a row is first painted.
class ContentsModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<ContentsRow>& rows)
    {
        beginResetModel();
        m_rows = rows;
        m_lines.clear();
        m_lines.resize(m_rows.size());
        m_heights.clear();
        m_heights.reserve(m_rows.size());
        const QFont regular = systemFont(fontPixels);
        const QFontMetricsF regularMetrics(regular);
        const QFontMetricsF mediumMetrics(systemFont(fontPixels, QFont::Medium));
        m_lineHeight = QFontMetrics(regular).lineSpacing();
        QHash<char16_t, qreal> regularAdvance;
        QHash<char16_t, qreal> mediumAdvance;
        // Starts with the two edges that data adds to the first and last size hints, so with at
        // least one row the total equals the sum of the hints.
        m_total = 2 * edge;
        for (const ContentsRow& row : m_rows) {
            const double width = textWidth(row);
            const QFontMetricsF& metrics = row.medium ? mediumMetrics : regularMetrics;
            QHash<char16_t, qreal>& advance = row.medium ? mediumAdvance : regularAdvance;
            qreal estimate = 0;
            for (QChar c : row.text) {
                auto found = advance.constFind(c.unicode());
                if (found == advance.cend())
                    found = advance.insert(c.unicode(), metrics.horizontalAdvance(c));
                estimate += *found;
            }
            // The sum leaves out kerning and shaping, so it decides alone only when far from the
            // limit: with 248 to fill, estimates between 223.2 and 272.8 are measured as whole
            // text. A line break in the text forces two lines.
            bool fits = estimate <= width;
            if (row.text.contains(QLatin1Char('\n')))
                fits = false;
            else if (std::abs(estimate - width) < width * 0.1)
                fits = metrics.horizontalAdvance(row.text) <= width;
            // With a line height of 16 a row is 28 or 44 high; both weights use the regular font's
            // line height.
            const int height = 2 * padY + (fits ? 1 : 2) * m_lineHeight;
            m_heights.append(height);
            m_total += height;
        }
        endResetModel();
    }

    // With no indent, 280 - 32 leaves 248. The floor of 20 keeps a deep indent, such as 240, from
    // leaving a tiny or negative width.
    static int textWidth(const ContentsRow& row) { return std::max(listWidth - 2 * padX - row.indent, 20); }

    const ContentsRow& row(int index) const { return m_rows[index]; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int lineHeight() const { return m_lineHeight; }
    // Every row with the space above the first and below the last.
    int totalHeight() const { return m_total; }
    // The row's own height; the first and last rows also carry the list's edge.
    int rowHeight(int index) const { return m_heights[index]; }
    int rowOfId(int id) const
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].id == id)
                return i;
        }
        return -1;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const int i = index.row();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return m_rows[i].text.simplified();
        case Qt::SizeHintRole:
            return QSize(listWidth, m_heights[i] + (i == 0 ? edge : 0) + (i == m_rows.size() - 1 ? edge : 0));
        default:
            return {};
        }
    }

    // The row's lines, broken once.
    const QStringList& lines(int index, int height) const
    {
        QStringList& lines = m_lines[index];
        if (lines.isEmpty()) {
            const ContentsRow& row = m_rows[index];
            const QFont font = systemFont(fontPixels, row.medium ? QFont::Medium : QFont::Normal);
            const int width = textWidth(row);
            // The height already given decides how many lines may be drawn. At one-line height the
            // text is elided, so a heading whose estimate came out too low is cut instead of
            // running past its width.
            lines = height == 2 * padY + m_lineHeight
                        ? QStringList{QFontMetrics(font).elidedText(row.text.trimmed(), Qt::ElideRight, width)}
                        : twoLines(row.text, font, QFontMetrics(font), width);
        }
        return lines;
    }

private:
    QList<ContentsRow> m_rows;
    QList<int> m_heights;
    // One entry per row, filled by lines on first use, hence mutable; setRows empties them all so
    // that old text isn't drawn for new rows.
    mutable QList<QStringList> m_lines;
    int m_lineHeight = 0;
    int m_total = 0;
};

namespace {

// Paints a row: the hover (or keyboard) fill, then its one or two lines.
class ContentsDelegate final : public QStyledItemDelegate {
public:
    // The const_cast serves only to make the list the delegate's parent, which ties its life to
    // the list. The model is the list's child too, so both references hold while rows are painted.
    ContentsDelegate(const ContentsModel& model, const ContentsList& list)
        : QStyledItemDelegate(const_cast<ContentsList*>(&list)), m_model(model), m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return index.data(Qt::SizeHintRole).toSize();
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int i = index.row();
        const ContentsRow& row = m_model.row(i);
        // The first and last rows carry the list's edge; the row itself sits inside.
        QRect rect = option.rect;
        if (i == 0)
            rect.setTop(rect.top() + edge);
        if (i == m_model.rowCount() - 1)
            rect.setBottom(rect.bottom() - edge);
        const Appearance appearance = SystemAppearance::shared().current();
        const bool keyed = m_list.hasFocus() && m_list.currentIndex() == index;
        // An empty hover never equals an id, so without pointer or keyboard focus no row is
        // filled.
        if (m_list.hovering() == row.id || keyed) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect.adjusted(6, 0, -6, 0)), 4, 4);
            p->fillPath(path, hoverFill.resolve(appearance));
        }
        const QColor accent = accentColor(currentAccentName()).resolve(appearance);
        p->setFont(systemFont(fontPixels, row.medium ? QFont::Medium : QFont::Normal));
        p->setPen(row.colour == ContentsColour::accent    ? accent
                  : row.colour == ContentsColour::primary ? nearText.resolve(appearance)
                                                          : deepText.resolve(appearance));
        const int lineHeight = m_model.lineHeight();
        int y = rect.top() + padY;
        const int width = ContentsModel::textWidth(row);
        for (const QString& line : m_model.lines(i, m_model.rowHeight(i))) {
            p->drawText(QRect(rect.left() + padX + row.indent, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        line);
            y += lineHeight;
        }
    }

private:
    const ContentsModel& m_model;
    const ContentsList& m_list;
};

} // namespace

ContentsList::ContentsList(const QList<Heading>& headings, int current, std::function<void(int id)> choose,
                           QWidget* parent)
    : QListView(parent), m_model(new ContentsModel(this)), m_choose(std::move(choose))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setSpacing(0);
    // Without tracking, moves arrive only while a button is held, and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Contents"));
    setModel(m_model);
    setItemDelegate(new ContentsDelegate(*m_model, *this));
    setHeadings(headings, current);
}

ContentsList::~ContentsList() = default;

void ContentsList::setHeadings(const QList<Heading>& headings, int current)
{
    m_headings = headings;
    m_current = current;
    // Read before setRows, whose model reset clears the current index. The position is kept by row
    // number: row 5 stays 5 if the new list is long enough; otherwise the start falls back to the
    // current heading, or to row 0 when that has no row.
    const int keyed = currentIndex().isValid() ? currentIndex().row() : -1;
    m_model->setRows(contentsRows(headings, current));
    // Keyboard moves start at the heading being read.
    const int start = keyed >= 0 && keyed < m_model->rowCount() ? keyed : std::max(0, m_model->rowOfId(current));
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(start));
    // A total over 420 widens the list by the scroll bar, so rows keep their 280; a shorter list
    // is just as high as its rows and edges.
    const int scrollbar = verticalScrollBar()->sizeHint().width();
    const int height = std::min(maxHeight, m_model->totalHeight());
    setFixedSize(listWidth + (m_model->totalHeight() > maxHeight ? scrollbar : 0), height);
    applyBackground();
}

QRect ContentsList::rowRect(int index) const
{
    if (index < 0 || index >= m_model->rowCount())
        return {};
    // Rows of 28 and 44 put the third at 8 + 28 + 44 = 80. The edges are left out of the
    // rectangle's height, unlike in the size hints.
    int top = edge;
    for (int i = 0; i < index; ++i)
        top += m_model->rowHeight(i);
    return QRect(0, top, listWidth, m_model->rowHeight(index));
}

void ContentsList::setHovering(std::optional<int> id)
{
    m_hovering = id;
    // The whole viewport is repainted, as both the row left and the row entered change.
    viewport()->update();
}

void ContentsList::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    m_hovering.reset();
    centreCurrent();
    // The arrow keys and Return work at once: the list opens in a popup,
    // which gives the keys to the focus it is shown with.
    setFocus(Qt::PopupFocusReason);
}

void ContentsList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    applyBackground();
}

void ContentsList::applyBackground()
{
    QPalette palette = viewport()->palette();
    const QColor fill = background.resolve(SystemAppearance::shared().current());
    // changeEvent comes for many kinds of change, so a fill already in place returns before the
    // palette is set again.
    if (palette.color(QPalette::Base) == fill && viewport()->autoFillBackground())
        return;
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::Base, fill);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

void ContentsList::centreCurrent()
{
    const int index = m_current >= 0 ? m_model->rowOfId(m_current) : -1;
    if (index < 0)
        return;
    // The layout must be done first: the scroll bar clamps values to its range, which may still be
    // that of the old rows.
    doItemsLayout();
    const QRect rect = rowRect(index);
    // A row centred at 600 in a viewport 420 high scrolls to 390; near either end the bar's limits
    // win.
    verticalScrollBar()->setValue(rect.center().y() - viewport()->height() / 2);
}

void ContentsList::chooseRow(const QModelIndex& index)
{
    if (index.isValid() && m_choose)
        m_choose(m_model->row(index.row()).id);
}

void ContentsList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // These keys stop here. Others go to the base class, which may move the current row, and
        // the repaint then moves the keyboard fill with it.
        chooseRow(currentIndex());
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
        viewport()->update();
    }
}

void ContentsList::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const std::optional<int> id = index.isValid() ? std::optional<int>(m_model->row(index.row()).id) : std::nullopt;
    // Compared by id, so moving within one row repaints nothing.
    if (id != m_hovering)
        setHovering(id);
}

void ContentsList::mouseReleaseEvent(QMouseEvent* event)
{
    // The row is looked up before the base class handles the release. chooseRow ignores an invalid
    // index, so a click outside the rows chooses nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        chooseRow(index);
}

bool ContentsList::viewportEvent(QEvent* event)
{
    // Once the pointer is outside no further move arrives, so the hover is cleared here.
    if (event->type() == QEvent::Leave && m_hovering)
        setHovering(std::nullopt);
    return QListView::viewportEvent(event);
}

} // namespace quillmar
