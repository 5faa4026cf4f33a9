#pragma once

#include <QImage>
#include <QRect>
#include <QVector>

namespace artgen {

// The About window's background: 320 x 320, 24-bit without alpha, black ground.
QImage DrawAboutPicture();

// Where the About window's labels and links sit; the picture stays pure ground there.
QVector<QRect> AboutLabelRects();

} // namespace artgen
