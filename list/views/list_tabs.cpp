/*
 * Lays out, draws and hit-tests a row of text tabs, with a menu button for tags at the right. The
 * tabs are not widgets: tabRect works out each label's place from the font, the names and spacing,
 * and painting, clicks and the button's placement all rely on it. setTabs stores the new state
 * before placing the button, because spacing depends on the names and on whether the button shows.
 * Choices leave as signals; a press does not itself change the current tab.
 */
#include "list/views/list_tabs.h"

#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace quillmar {
namespace {

constexpr int kTabsSide = 18;
constexpr int kTop = 14;
constexpr int kBottom = 4;
constexpr int kTabsSpacing = 16;
constexpr int kLabelPadding = 5; // under each label, where the bar lies
constexpr qreal kBarHeight = 1.5;

// The Tags menu's label: the word and a small chevron after it, drawn as
// the tabs are, with no frame and no menu arrow of the style's.
class TagsButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Set by setTabs at each call; the paint below uses it for both word and chevron.
    QColor color;

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // 3 is the gap after the word and 8 the chevron's width; paintEvent uses the same numbers.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 3 + 8)),
                     int(std::ceil(metrics.height() + kLabelPadding)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font());
        painter.setFont(font());
        painter.setPen(color);
        painter.drawText(QPointF(0, metrics.ascent()), text());
        const qreal x = metrics.horizontalAdvance(text()) + 3;
        drawSymbol(painter, QRectF(x, (metrics.height() - 8) / 2, 8, 8), QStringLiteral("chevron.down"), color,
                   QFont::DemiBold);
    }
};

} // namespace

ListTabs::ListTabs(QWidget* parent) : QWidget(parent)
{
    m_tagsButton = new TagsButton(this);
    m_tagsButton->setObjectName(QStringLiteral("tags"));
    m_tagsButton->setText(QStringLiteral("Tags"));
    m_tagsButton->setFont(tabFont());
    // InstantPopup opens the menu on press, so the button needs no click handler of its own.
    m_tagsButton->setPopupMode(QToolButton::InstantPopup);
    m_tagsButton->setCursor(Qt::PointingHandCursor);
    m_tagsMenu = new QMenu(m_tagsButton);
    m_tagsButton->setMenu(m_tagsMenu);
    m_tagsButton->hide();
    setCursor(Qt::PointingHandCursor);
}

// One font for measuring and drawing the tabs and for the Tags button, so their widths and
// baselines agree.
QFont ListTabs::tabFont() const
{
    return systemFont(12.5, QFont::Medium);
}

QSize ListTabs::sizeHint() const
{
    const QFontMetricsF metrics(tabFont());
    return QSize(200, int(std::ceil(kTop + metrics.height() + kLabelPadding + kBottom)));
}

void ListTabs::setTabs(const QStringList& names, const QString& current, const QStringList& tags, const RowLook& look)
{
    const bool tagsChanged = tags != m_tags;
    m_names = names;
    m_current = current;
    m_tags = tags;
    m_look = look;
    // The menu is rebuilt only for a different list of tags, so a redraw for another reason leaves
    // its actions alone, even while it is open.
    if (tagsChanged) {
        m_tagsMenu->clear();
        // Each action holds its own copy of the unescaped tag: "R&D" gets the menu text "R&&D" but
        // is emitted as "R&D".
        for (const QString& tag : tags)
            // A tag's "&" is text, not a shortcut mark.
            connect(m_tagsMenu->addAction(QString(tag).replace(u'&', QStringLiteral("&&"))), &QAction::triggered, this,
                    [this, tag] { emit tagChosen(tag); });
    }
    // The cast holds because the constructor makes this button a TagsButton; the header knows it
    // only as a QToolButton, as the class is local here.
    static_cast<TagsButton*>(m_tagsButton)->color = look.color(colors::dim);
    m_tagsButton->setVisible(!tags.isEmpty());
    placeTagsButton();
    update();
}

// The desktop's face runs wider than the one these sizes were made for:
// where four titles and the menu would not fit, the gaps between titles
// narrow (to half) before anything overlaps.
qreal ListTabs::spacing() const
{
    // With fewer than two titles there is no gap to share out, and the division below would be by
    // zero for one title.
    if (m_names.size() < 2)
        return kTabsSpacing;
    const QFontMetricsF metrics(tabFont());
    qreal titles = 0;
    for (const QString& title : m_names)
        titles += metrics.horizontalAdvance(title);
    qreal room = width() - 2 * kTabsSide - titles;
    // isVisibleTo asks whether the button would show once the strip does, so the result is right
    // even before the strip itself is on screen.
    if (m_tagsButton->isVisibleTo(this))
        room -= m_tagsButton->sizeHint().width() + kTabsSpacing / 2;
    // Width 360, four titles totalling 230 and a button 45 wide leave 360 - 36 - 230 - 45 - 8 =
    // 41, so each of the three gaps is about 13.7. The result stays between 8 and 16.
    return std::clamp(room / (m_names.size() - 1), qreal(kTabsSpacing) / 2, qreal(kTabsSpacing));
}

QRect ListTabs::tabRect(const QString& name) const
{
    const QFontMetricsF metrics(tabFont());
    const qreal gap = spacing();
    qreal x = kTabsSide;
    for (const QString& title : m_names) {
        const qreal width = metrics.horizontalAdvance(title);
        if (title == name)
            return QRectF(x, kTop, width, metrics.height() + kLabelPadding).toAlignedRect();
        x += width + gap;
    }
    // An unknown name gives a null rect; a repeated one gives the place of its first match.
    return {};
}

void ListTabs::placeTagsButton()
{
    const QSize hint = m_tagsButton->sizeHint();
    const QFontMetricsF metrics(tabFont());
    // Its label sits on the tabs' line, its padding below as theirs.
    const int labelHeight = int(std::ceil(metrics.height() + kLabelPadding));
    int x = width() - kTabsSide - hint.width();
    // Where the titles reach too far, the button moves right to stay 8 past the last one, even
    // into the side margin. QRect's right() is one less than the true edge, hence the 1.
    if (!m_names.isEmpty())
        x = std::max(x, tabRect(m_names.last()).right() + 1 + kTabsSpacing / 2);
    m_tagsButton->setGeometry(x, kTop, hint.width(), std::max(labelHeight, hint.height()));
}

void ListTabs::resizeEvent(QResizeEvent*)
{
    placeTagsButton();
}

void ListTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = tabFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const QString& title : m_names) {
        const QRectF label = tabRect(title);
        const bool current = title == m_current;
        painter.setPen(m_look.color(current ? colors::ink : colors::dim));
        painter.drawText(QPointF(label.left(), kTop + metrics.ascent()), title);
        if (current) {
            // The bar lies at the bottom of the label's padding, its lower edge level with the end
            // of the tab's rect.
            const qreal bottom = kTop + metrics.height() + kLabelPadding;
            painter.fillRect(QRectF(label.left(), bottom - kBarHeight, label.width(), kBarHeight),
                             m_look.accentColor());
        }
    }
}

void ListTabs::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (const QString& title : m_names) {
        // The press area reaches from the strip's top down through the bottom margin, and 8 to
        // each side. At the full gap of 16 neighbours just meet; at narrower gaps they overlap and
        // the earlier title wins.
        if (tabRect(title).adjusted(-kTabsSpacing / 2, -kTop, kTabsSpacing / 2, kBottom).contains(event->position().toPoint())) {
            emit chosen(title);
            return;
        }
    }
}

} // namespace quillmar
