#pragma once

#include <QFont>
#include <QString>

namespace quillmar {

// The serif family of the list's titles, publication names and passages.
inline const QString literataFamily = QStringLiteral("Literata");

// Loads the bundled Literata faces (regular, medium, semibold and italic)
// from the resource folder's web/fonts once per process. Answers whether the
// family is there to use; without it the default font serves. Needs the
// application object.
bool loadBundledFonts();

// Text sizes are device-independent pixels, whatever the font DPI of the
// desktop: a size of 12.5 is 12.5 pixels at scale 1.
QFont pixelFont(const QFont& base, double pixels, QFont::Weight weight = QFont::Normal);
// The application's default (system) font at a pixel size.
QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal);
// Literata at a pixel size (loading it on first use), else the system font.
QFont serifFont(double pixels, QFont::Weight weight = QFont::Normal, bool italic = false);

} // namespace quillmar
