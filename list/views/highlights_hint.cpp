#include "list/views/highlights_hint.h"

#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace quillmar {

HighlightsHint::HighlightsHint(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(10);
    const QFont font = systemFont(12);
    m_text = new QLabel(QStringLiteral("Everything you highlight is kept together in Highlights, now a tab at the "
                                       "top of the list."),
                        this);
    m_text->setFont(font);
    m_text->setWordWrap(true);
    m_text->setMaximumHeight(2 * QFontMetrics(font).lineSpacing() + 2);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    m_show = new QToolButton(this);
    m_show->setText(QStringLiteral("Show Highlights"));
    m_show->setAutoRaise(true);
    m_show->setFont(font);
    m_show->setCursor(Qt::PointingHandCursor);
    m_show->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Don't show this again"));
    m_close->setIconSize(QSize(9, 9));
    m_close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_text, 1);
    layout->addSpacing(4);
    layout->addWidget(m_show);
    layout->addWidget(m_close);
    connect(m_show, &QToolButton::clicked, this, &HighlightsHint::showHighlights);
    connect(m_close, &QToolButton::clicked, this, &HighlightsHint::dismissed);
}

void HighlightsHint::setLook(const RowLook& look)
{
    m_look = look;
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(look.color(colors::ink).name()));
    m_show->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                              .arg(look.accentColor().name()));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_close->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 9, look.color(colors::faint), QFont::DemiBold,
                                        devicePixelRatioF())));
    update();
}

void HighlightsHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), m_look.color(colors::rule));
}

} // namespace quillmar
