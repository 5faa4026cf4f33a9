#pragma once

#include <QImage>

namespace artgen {

// The main window's skin: 410 x 250, 256-colour palette. Controls paint exact colours over
// it, so the ground and the panel's inside are kept exact palette entries.
QImage DrawMainArtwork();

} // namespace artgen
