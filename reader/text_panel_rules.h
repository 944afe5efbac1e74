#pragma once

#include <QList>
#include <QString>

namespace quillmar {

// The size rail's step under a pointer at `x` on a rail `width` wide: the
// fraction clamped to 0…1, times 6, rounded with halves going up.
int sizeRailIndex(double x, double width);

// One option of a segmented choice: what is stored, what is shown.
struct ChoiceOption {
    QString tag;
    QString label;
};

// The four rows of the text panel, in order of their options.
QList<ChoiceOption> readByOptions();
QList<ChoiceOption> lookOptions();
QList<ChoiceOption> pageOptions();
QList<ChoiceOption> lightOptions();

// The option showing `selection`, −1 when none has that tag (a stray stored
// value shows no pill).
int choiceIndex(const QList<ChoiceOption>& options, const QString& selection);

// The "Page" row reads `wideReading` as a tag and writes it back.
QString pageTag(bool wideReading);
bool wideReadingFor(const QString& tag);

} // namespace quillmar
