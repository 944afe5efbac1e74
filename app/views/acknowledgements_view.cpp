/*
 * Builds a fixed-size modal dialog from one text, which acknowledgementBlocks splits into blocks.
 * Each block becomes a label styled by its kind and stacked in a scrolling column, with a rule and
 * a button row fixed below. All the widgets are made in the constructor; after that, the button's
 * click accepts the dialog.
 */
#include "app/views/acknowledgements_view.h"

#include "app/about.h"
#include "platform/look/fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

AcknowledgementsView::AcknowledgementsView(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Acknowledgements"));
    setFixedSize(600, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The blocks at most 520 wide, at the leading edge; a label's wrapping
    // follows the column's width, not a cap of its own.
    auto* column = new QWidget(scroll);
    // The 48 is the margin of 24 on each side, so the labels themselves get 568 - 48 = 520.
    column->setMaximumWidth(520 + 48);
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(24, 20, 24, 20);
    blocks->setSpacing(9);
    for (const AcknowledgementBlock& block : acknowledgementBlocks(text)) {
        auto* label = new QLabel(block.text, column);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Without this a label guesses the format, and text that looks like markup would be
        // rendered instead of shown as written.
        label->setTextFormat(Qt::PlainText);
        switch (block.kind) {
        case AcknowledgementBlock::Kind::licence:
            label->setFont(systemFont(15, QFont::DemiBold));
            // The margin adds to the layout's spacing: between blocks, 9 + 22 = 31 above a licence
            // and 9 + 8 = 17 above a credit.
            label->setContentsMargins(0, 22, 0, 0);
            break;
        case AcknowledgementBlock::Kind::credit:
            label->setFont(systemFont(13, QFont::DemiBold));
            label->setContentsMargins(0, 8, 0, 0);
            break;
        case AcknowledgementBlock::Kind::text:
            label->setFont(systemFont(12));
            label->setWordWrap(true);
            label->setForegroundRole(QPalette::PlaceholderText);
            break;
        }
        blocks->addWidget(label);
    }
    // Takes the spare height, so a short text stays at the top instead of being spread out.
    blocks->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    layout->addLayout(row);
}

} // namespace quillmar
