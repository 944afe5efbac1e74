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

constexpr int kSide = 18;
constexpr int kTop = 14;
constexpr int kBottom = 4;
constexpr int kSpacing = 16;
constexpr int kLabelPadding = 5; // under each label, where the bar lies
constexpr qreal kBarHeight = 1.5;

} // namespace

ListTabs::ListTabs(QWidget* parent) : QWidget(parent)
{
    m_tagsButton = new QToolButton(this);
    m_tagsButton->setObjectName(QStringLiteral("tags"));
    m_tagsButton->setText(QStringLiteral("Tags"));
    m_tagsButton->setAutoRaise(true);
    m_tagsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron follows the word.
    m_tagsButton->setLayoutDirection(Qt::RightToLeft);
    m_tagsButton->setPopupMode(QToolButton::InstantPopup);
    m_tagsButton->setCursor(Qt::PointingHandCursor);
    m_tagsMenu = new QMenu(m_tagsButton);
    m_tagsButton->setMenu(m_tagsMenu);
    m_tagsButton->hide();
    setCursor(Qt::PointingHandCursor);
}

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
    if (tagsChanged) {
        m_tagsMenu->clear();
        for (const QString& tag : tags)
            connect(m_tagsMenu->addAction(tag), &QAction::triggered, this, [this, tag] { emit tagChosen(tag); });
    }
    const QColor dim = look.color(colors::dim);
    m_tagsButton->setFont(tabFont());
    m_tagsButton->setIcon(QIcon(symbolPixmap(QStringLiteral("chevron.down"), 8, dim, QFont::DemiBold,
                                             devicePixelRatioF())));
    m_tagsButton->setIconSize(QSize(8, 8));
    m_tagsButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1;"
                                               " padding: 0 0 %2px 0; spacing: 3px; }"
                                               " QToolButton::menu-indicator { image: none; width: 0; }")
                                    .arg(dim.name())
                                    .arg(kLabelPadding));
    m_tagsButton->setVisible(!tags.isEmpty());
    placeTagsButton();
    update();
}

QRect ListTabs::tabRect(const QString& name) const
{
    const QFontMetricsF metrics(tabFont());
    qreal x = kSide;
    for (const QString& title : m_names) {
        const qreal width = metrics.horizontalAdvance(title);
        if (title == name)
            return QRectF(x, kTop, width, metrics.height() + kLabelPadding).toAlignedRect();
        x += width + kSpacing;
    }
    return {};
}

void ListTabs::placeTagsButton()
{
    const QSize hint = m_tagsButton->sizeHint();
    const QFontMetricsF metrics(tabFont());
    // Its label sits on the tabs' line, its padding below as theirs.
    const int labelHeight = int(std::ceil(metrics.height() + kLabelPadding));
    m_tagsButton->setGeometry(width() - kSide - hint.width(), kTop, hint.width(), std::max(labelHeight, hint.height()));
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
        if (tabRect(title).adjusted(-kSpacing / 2, -kTop, kSpacing / 2, kBottom).contains(event->position().toPoint())) {
            emit chosen(title);
            return;
        }
    }
}

} // namespace quillmar
