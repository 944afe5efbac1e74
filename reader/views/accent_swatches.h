#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace quillmar {

// The seven accent colours side by side; a click stores `accent`, the chosen
// one is ringed and reports itself checked to accessibility.
class AccentSwatches final : public QWidget {
    Q_OBJECT
public:
    explicit AccentSwatches(QWidget* parent = nullptr);
    QAbstractButton* swatch(int index) const;
};

} // namespace quillmar
