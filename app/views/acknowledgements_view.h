#pragma once

#include <QDialog>

namespace quillmar {

// The acknowledgements sheet, 600 x 560: the blocks in a scrolling column,
// a Done button below.
class AcknowledgementsView final : public QDialog {
    Q_OBJECT
public:
    explicit AcknowledgementsView(const QString& text, QWidget* parent = nullptr);
};

} // namespace quillmar
