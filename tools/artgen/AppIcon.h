#pragma once

#include <QImage>

namespace artgen {

// The application icon at `size` x `size` pixels, ARGB with alpha: a grey monitor whose
// blue screen carries a light pulse line.
QImage DrawAppIcon(int size);

} // namespace artgen
