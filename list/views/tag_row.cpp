/*
 * Builds a row with a back button and a tag name, and passes the button's click on as the back
 * signal. The constructor sets fonts and layout; setTag supplies the text, the icon and the
 * colours, so it has to be called before the row is shown and again when the look changes.
 */
#include "list/views/tag_row.h"

#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quillmar {

TagRow::TagRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 6, 18, 4);
    layout->setSpacing(10);
    m_back = new QToolButton(this);
    m_back->setText(QStringLiteral("Reading"));
    m_back->setToolTip(QStringLiteral("Back to your reading list"));
    m_back->setAutoRaise(true);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setFont(systemFont(11.5));
    m_back->setIconSize(QSize(9, 9));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this, &TagRow::back);
    m_tag = new QLabel(this);
    m_tag->setFont(serifFont(15, QFont::DemiBold));
    // A tag that contains markup characters is shown as typed.
    m_tag->setTextFormat(Qt::PlainText);
    layout->addWidget(m_back, 0, Qt::AlignBaseline);
    layout->addWidget(m_tag, 0, Qt::AlignBaseline);
    // Takes the spare width, which keeps both widgets at the left.
    layout->addStretch(1);
}

void TagRow::setTag(const QString& tag, const RowLook& look)
{
    const QColor dim = look.color(colors::dim);
    // The pixmap has its colour and pixel ratio fixed when made, so it is drawn anew on each call.
    m_back->setIcon(QIcon(symbolPixmap(QStringLiteral("chevron.left"), 9, dim, QFont::DemiBold, devicePixelRatioF())));
    restyle(m_back, QStringLiteral("QToolButton { border: none; background: transparent; color: %1;"
                                   " padding: 0; spacing: 3px; }")
                        .arg(dim.name()));
    m_tag->setText(tag);
    restyle(m_tag, QStringLiteral("color: %1;").arg(look.color(colors::ink).name()));
}

} // namespace quillmar
