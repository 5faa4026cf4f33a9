#pragma once

#include <QImage>

namespace artgen {

// The playlist window's header: 450 x 100, 24-bit, ground RGB(13, 13, 13), a globe at the
// left overlapping a rounded blue bar that carries the words "Список - FM".
QImage DrawPlaylistHeader();

} // namespace artgen
