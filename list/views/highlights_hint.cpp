#include "list/views/highlights_hint.h"

#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QPainter>
#include <QToolButton>


namespace quillmar {
namespace {

const QString kText = QStringLiteral(
    "Everything you highlight is kept together in Highlights, now a tab at the top of the list.");
constexpr int kTextLines = 2;
// Under its button, the text takes the lines it needs, up to a narrow
// column's worth.
constexpr int kMostLines = 8;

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
}

void HighlightsHint::setLook(const RowLook& look)
{
    m_look = look;
    restyle(m_show, QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                        .arg(look.accentColor().name()));
    restyle(m_close, QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    // Asked at every change the list shows: the icon is drawn again only
    // for a new colour or scale.
    const std::pair<QRgb, qreal> mark{look.color(colors::faint).rgba(), devicePixelRatioF()};
    if (m_closeMark != mark) {
        m_closeMark = mark;
        m_close->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 9, look.color(colors::faint), QFont::DemiBold,
                                            devicePixelRatioF())));
    }
    update();
}

// Where the text would not fit in two lines beside both buttons, "Show
// Highlights" goes under it and the text takes the lines it needs.
BannerLayout HighlightsHint::layout(int width) const
{
    const QSize show = m_show->sizeHint();
    const int inset = (show.width() - m_show->fontMetrics().horizontalAdvance(m_show->text())) / 2;
    return BannerLayout(kText, hintFont(), width, show, m_close->sizeHint(), kTextLines, kMostLines, inset);
}

QStringList HighlightsHint::shownLines() const
{
    return layout(width()).text.lines();
}

QRect HighlightsHint::textRect() const
{
    return layout(width()).textRect;
}

int HighlightsHint::heightForWidth(int width) const
{
    return layout(width).height;
}

QSize HighlightsHint::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

void HighlightsHint::resizeEvent(QResizeEvent*)
{
    const BannerLayout parts = layout(width());
    m_close->setGeometry(parts.closeRect);
    m_show->setGeometry(parts.actionRect);
}

void HighlightsHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), m_look.color(colors::rule));
    const BannerLayout parts = layout(width());
    parts.text.draw(painter, parts.textRect.topLeft(), m_look.color(colors::ink));
}

} // namespace quillmar
