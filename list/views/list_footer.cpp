/*
 * Draws a status line under a one-pixel rule and keeps an optional "Copy All" button at the right
 * edge. setStatus stores the text and look, then restyles, places and repaints; a resize only
 * places the button again. Painting reads the button's position to learn how much room the text
 * has, so the button must be placed before the line is drawn.
 */
#include "list/views/list_footer.h"

#include "platform/look/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace quillmar {
namespace {

constexpr int kFooterSide = 18;
constexpr int kFooterVertical = 10;
constexpr int kFooterSpacing = 14;
constexpr double kTextSize = 11.5;

} // namespace

ListFooter::ListFooter(QWidget* parent) : QWidget(parent)
{
    m_copyAll = new QToolButton(this);
    m_copyAll->setText(QStringLiteral("Copy All"));
    m_copyAll->setToolTip(QStringLiteral("Copy every highlight as text"));
    m_copyAll->setAutoRaise(true);
    m_copyAll->setFont(systemFont(kTextSize));
    m_copyAll->setCursor(Qt::PointingHandCursor);
    m_copyAll->hide();
    connect(m_copyAll, &QToolButton::clicked, this, &ListFooter::copyAll);
}

QSize ListFooter::sizeHint() const
{
    // Height comes from the font alone, so the footer stays equally tall with or without the
    // button.
    const QFontMetricsF metrics(systemFont(kTextSize));
    return QSize(200, int(std::ceil(metrics.height())) + 2 * kFooterVertical);
}

void ListFooter::setStatus(const QString& status, bool copyAll, const RowLook& look)
{
    m_status = status;
    m_look = look;
    restyle(m_copyAll, QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                            .arg(look.color(colors::dim).name()));
    m_copyAll->setVisible(copyAll);
    // Placed after the restyle, since a style sheet can change the button's size hint.
    placeButton();
    update();
}

void ListFooter::placeButton()
{
    const QSize hint = m_copyAll->sizeHint();
    m_copyAll->setGeometry(width() - kFooterSide - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
}

void ListFooter::resizeEvent(QResizeEvent*)
{
    placeButton();
}

void ListFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), m_look.color(colors::rule));
    const QFont font = systemFont(kTextSize);
    painter.setFont(font);
    painter.setPen(m_look.color(colors::dim));
    // The button keeps its size; the line gives way, cut with an ellipsis.
    int right = width() - kFooterSide;
    if (m_copyAll->isVisible())
        right = m_copyAll->x() - kFooterSpacing;
    // In a footer 300 wide with a button 50 wide, the button starts at 300 - 18 - 50 = 232, the
    // text ends at 218 and the line is 200 wide. The floor of 0 covers a footer too narrow for any
    // text.
    const QRect line(kFooterSide, 0, std::max(0, right - kFooterSide), height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_status, Qt::ElideRight, line.width()));
}

} // namespace quillmar
