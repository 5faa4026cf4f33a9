#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

namespace artgen {

// One image of an icon group. `bitCount` is 4, 8 or 32 for a BMP entry; `png` set means
// the entry is stored as PNG bytes (used for 256 x 256).
struct IcoEntry {
    QImage image;
    int bitCount = 32;
    bool png = false;
};

// Builds a Windows icon file (ICONDIR, ICONDIRENTRY table, then each image as a DIB with
// its AND mask, or as PNG). Qt can read such files but not write more than one image.
QByteArray BuildIcoFile(const QVector<IcoEntry>& entries);

// The icon group of the application: 16, 32 and 48 px at 16 colours, 256 colours and
// 32-bit with alpha, plus one 256 x 256 PNG.
QVector<IcoEntry> ApplicationIconEntries();

} // namespace artgen
