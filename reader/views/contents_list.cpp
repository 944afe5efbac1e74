#include "reader/views/contents_list.h"

#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"

#include <QEvent>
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
        if (lines.size() == 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

// The painted rows inside the scroll area.
class ContentsRowsView final : public QWidget {
public:
    ContentsRowsView(std::function<void(int)> choose, QWidget* parent) : QWidget(parent), m_choose(std::move(choose))
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    void setRows(const QList<ContentsRow>& rows)
    {
        m_rows = rows;
        m_lines.clear();
        m_lines.resize(m_rows.size());
        m_tops.clear();
        m_tops.reserve(m_rows.size() + 1);
        const QFont regular = systemFont(fontPixels);
        const QFont medium = systemFont(fontPixels, QFont::Medium);
        const QFontMetricsF regularMetrics(regular);
        const QFontMetricsF mediumMetrics(medium);
        m_lineHeight = QFontMetrics(regular).lineSpacing();
        // A book has thousands of headings: the height of each row comes from
        // the sum of its characters' advances, cached per character, and only
        // a width near the limit is shaped for real. Lines are broken when a
        // row is first painted.
        QHash<char16_t, qreal> regularAdvance;
        QHash<char16_t, qreal> mediumAdvance;
        int y = edge;
        for (const ContentsRow& row : m_rows) {
            const double width = std::max(listWidth - 2 * padX - row.indent, 20);
            const QFontMetricsF& metrics = row.medium ? mediumMetrics : regularMetrics;
            QHash<char16_t, qreal>& advance = row.medium ? mediumAdvance : regularAdvance;
            qreal estimate = 0;
            for (QChar c : row.text) {
                auto found = advance.constFind(c.unicode());
                if (found == advance.cend())
                    found = advance.insert(c.unicode(), metrics.horizontalAdvance(c));
                estimate += *found;
            }
            bool fits = estimate <= width;
            if (row.text.contains(QLatin1Char('\n')))
                fits = false;
            else if (std::abs(estimate - width) < width * 0.1)
                fits = metrics.horizontalAdvance(row.text) <= width;
            m_tops.append(y);
            y += 2 * padY + (fits ? 1 : 2) * m_lineHeight;
        }
        m_tops.append(y);
        setFixedSize(listWidth, y + edge);
        update();
    }

    QRect rowRect(int index) const
    {
        if (index < 0 || index >= m_rows.size())
            return {};
        return QRect(0, m_tops[index], listWidth, m_tops[index + 1] - m_tops[index]);
    }
    int indexOfId(int id) const
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].id == id)
                return i;
        }
        return -1;
    }

    std::optional<int> hovering;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const Appearance appearance = SystemAppearance::shared().current();
        const QFont regular = systemFont(fontPixels);
        const QFont medium = systemFont(fontPixels, QFont::Medium);
        const int lineHeight = m_lineHeight;
        const QColor accent = accentColor(currentAccentName()).resolve(appearance);
        const QRect visible = event->rect();
        // Only the rows in view are painted: a book's list is long.
        auto first = std::upper_bound(m_tops.begin(), m_tops.end(), visible.top());
        int index = std::max(0, int(first - m_tops.begin()) - 1);
        for (; index < m_rows.size() && m_tops[index] <= visible.bottom(); ++index) {
            const ContentsRow& row = m_rows[index];
            const QRect rect = rowRect(index);
            if (hovering == row.id) {
                QPainterPath path;
                path.addRoundedRect(QRectF(rect.adjusted(6, 0, -6, 0)), 4, 4);
                p.fillPath(path, hoverFill.resolve(appearance));
            }
            p.setFont(row.medium ? medium : regular);
            p.setPen(row.colour == ContentsColour::accent    ? accent
                     : row.colour == ContentsColour::primary ? nearText.resolve(appearance)
                                                             : deepText.resolve(appearance));
            if (m_lines[index].isEmpty()) {
                const bool one = rect.height() == 2 * padY + m_lineHeight;
                const int width = std::max(listWidth - 2 * padX - row.indent, 20);
                m_lines[index] = one ? QStringList{QFontMetrics(row.medium ? medium : regular).elidedText(row.text.trimmed(), Qt::ElideRight, width)}
                                     : twoLines(row.text, row.medium ? medium : regular, QFontMetrics(row.medium ? medium : regular), width);
            }
            int y = rect.top() + padY;
            for (const QString& line : m_lines[index]) {
                p.drawText(QRect(padX + row.indent, y, listWidth - 2 * padX - row.indent, lineHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lineHeight;
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int index = rowAt(event->position().toPoint().y());
        const std::optional<int> id = index >= 0 ? std::optional<int>(m_rows[index].id) : std::nullopt;
        if (id != hovering) {
            hovering = id;
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        hovering.reset();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int index = rowAt(event->position().toPoint().y());
        if (event->button() == Qt::LeftButton && index >= 0 && m_choose)
            m_choose(m_rows[index].id);
    }

private:
    int rowAt(int y) const
    {
        if (m_rows.isEmpty() || y < m_tops.first() || y >= m_tops.last())
            return -1;
        return int(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin()) - 1;
    }

    std::function<void(int)> m_choose;
    QList<ContentsRow> m_rows;
    QList<QStringList> m_lines; // broken into lines when first painted
    int m_lineHeight = 0;
    QList<int> m_tops; // one more than rows: the bottom of the last
};

ContentsList::ContentsList(const QList<Heading>& headings, int current, std::function<void(int id)> choose,
                           QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rows = new ContentsRowsView(std::move(choose), this);
    setWidget(m_rows);
    setWidgetResizable(false);
    setHeadings(headings, current);
}

void ContentsList::setHeadings(const QList<Heading>& headings, int current)
{
    m_current = current;
    m_rows->setRows(contentsRows(headings, current));
    const int scrollbar = verticalScrollBar()->sizeHint().width();
    const int height = std::min(maxHeight, m_rows->height());
    setFixedSize(listWidth + (m_rows->height() > maxHeight ? scrollbar : 0), height);
    changeEvent(nullptr);
}

std::optional<int> ContentsList::hovering() const
{
    return m_rows->hovering;
}

void ContentsList::setHovering(std::optional<int> id)
{
    m_rows->hovering = id;
    m_rows->update();
}

QRect ContentsList::rowRect(int index) const
{
    return m_rows->rowRect(index);
}

void ContentsList::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    m_rows->hovering.reset();
    centreCurrent();
}

void ContentsList::changeEvent(QEvent* event)
{
    if (event)
        QScrollArea::changeEvent(event);
    if (!m_rows)
        return; // during construction
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, background.resolve(SystemAppearance::shared().current()));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    m_rows->setAutoFillBackground(false);
}

void ContentsList::centreCurrent()
{
    if (m_current < 0)
        return;
    const int index = m_rows->indexOfId(m_current);
    if (index < 0)
        return;
    const QRect rect = m_rows->rowRect(index);
    verticalScrollBar()->setValue(rect.center().y() - viewport()->height() / 2);
}

} // namespace quillmar
