#include "list/views/highlights_hint.h"

#include "list/views/text_block.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace quillmar {
namespace {

const QString kText = QStringLiteral(
    "Everything you highlight is kept together in Highlights, now a tab at the top of the list.");
constexpr int kSide = 18;
constexpr int kVertical = 10;
constexpr int kSpacing = 10;
constexpr int kMinimumGap = 4;
constexpr int kTextLines = 2;

QFont hintFont()
{
    return systemFont(12);
}

} // namespace

HighlightsHint::HighlightsHint(QWidget* parent) : QWidget(parent)
{
    m_show = new QToolButton(this);
    m_show->setText(QStringLiteral("Show Highlights"));
    m_show->setAutoRaise(true);
    m_show->setFont(hintFont());
    m_show->setCursor(Qt::PointingHandCursor);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Don't show this again"));
    m_close->setIconSize(QSize(9, 9));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_show, &QToolButton::clicked, this, &HighlightsHint::showHighlights);
    connect(m_close, &QToolButton::clicked, this, &HighlightsHint::dismissed);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Two lines hold the text only in a wide column: the whole of it is
    // always a hover away.
    setToolTip(kText);
}

void HighlightsHint::setLook(const RowLook& look)
{
    m_look = look;
    m_show->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                              .arg(look.accentColor().name()));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_close->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 9, look.color(colors::faint), QFont::DemiBold,
                                        devicePixelRatioF())));
    update();
}

// The buttons keep their natural size; the text takes what is left.
int HighlightsHint::textWidth(int width) const
{
    return std::max(1, width - 2 * kSide - kMinimumGap - m_show->sizeHint().width() - kSpacing -
                           m_close->sizeHint().width() - kSpacing);
}

int HighlightsHint::heightForWidth(int width) const
{
    const TextBlock text(kText, hintFont(), textWidth(width), kTextLines);
    const int buttons = std::max(m_show->sizeHint().height(), m_close->sizeHint().height());
    return 2 * kVertical + std::max(int(std::ceil(text.height())), buttons);
}

QSize HighlightsHint::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

void HighlightsHint::resizeEvent(QResizeEvent*)
{
    const QSize close = m_close->sizeHint();
    const QSize show = m_show->sizeHint();
    const int middle = height() / 2;
    int right = width() - kSide;
    m_close->setGeometry(right - close.width(), middle - close.height() / 2, close.width(), close.height());
    right -= close.width() + kSpacing;
    m_show->setGeometry(right - show.width(), middle - show.height() / 2, show.width(), show.height());
}

void HighlightsHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), m_look.color(colors::rule));
    const TextBlock text(kText, hintFont(), textWidth(width()), kTextLines);
    text.draw(painter, QPointF(kSide, (height() - text.height()) / 2), m_look.color(colors::ink));
}

} // namespace quillmar
