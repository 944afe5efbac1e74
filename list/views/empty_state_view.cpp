/*
 * Builds one column of mark, message, button and hint, then refills it from an EmptyState at each
 * setState. The state carries a single extra line of text, which goes to both the button and the
 * hint; its kind decides which of the two shows, so they never show together. A click on the
 * button is passed straight on as clearNarrowing, and the clearing is left to whoever listens.
 */
#include "list/views/empty_state_view.h"

#include "platform/look/fonts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {
namespace {

QLabel* centredLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // QLabel guesses the format by default, so text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

EmptyStateView::EmptyStateView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // The stretches share the spare height equally, so the bottom margin of 40 lifts the column 20
    // above the true middle.
    layout->setContentsMargins(24, 0, 24, 40);
    layout->setSpacing(10);
    m_mark = centredLabel(serifFont(22), this);
    m_mark->setText(QStringLiteral("⁂"));
    m_message = centredLabel(serifFont(15), this);
    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setFont(systemFont(12));
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, &EmptyStateView::clearNarrowing);
    m_hint = centredLabel(systemFont(12), this);
    layout->addStretch(1);
    layout->addWidget(m_mark);
    layout->addWidget(m_message);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addWidget(m_hint);
    layout->addStretch(1);
}

// Colours are set again along with the texts, because they come from `look` and may differ from
// one call to the next.
void EmptyStateView::setState(const EmptyState& state, const RowLook& look)
{
    const QString faint = look.color(colors::faint).name();
    restyle(m_mark, QStringLiteral("color: %1;").arg(faint));
    restyle(m_message, QStringLiteral("color: %1;").arg(look.color(colors::dim).name()));
    m_message->setText(state.message);
    m_button->setVisible(state.line == EmptyState::Line::button);
    m_button->setText(state.lineText);
    restyle(m_button, QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                           .arg(look.accentColor().name()));
    m_hint->setVisible(state.line == EmptyState::Line::hint);
    m_hint->setText(state.lineText);
    restyle(m_hint, QStringLiteral("color: %1;").arg(faint));
}

QString EmptyStateView::message() const
{
    return m_message->text();
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    // Transparent: the list's background shows through.
}

} // namespace quillmar
