#pragma once

#include <QString>
#include <QStringList>

namespace artgen {

// The icon sizes written as separate PNGs for desktop icon themes.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The files, relative to the assets folder, that WriteAllArt produces.
QStringList ArtFileNames();

// The font families the pictures are drawn with that are not installed. A substitute
// would change the letters, so the generator refuses to run without them.
QStringList MissingFonts();

// Draws every picture and writes it under `dir`. Returns false if a file could not be
// written.
bool WriteAllArt(const QString& dir);

} // namespace artgen
