/*
 * Builds a multi-image icon file in memory. ApplicationIconEntries draws the images, and
 * BuildIcoFile encodes each one through Dib or Png before it writes the header, the directory and
 * the encoded images in the same order. Encoding comes first because the directory states each
 * image's size and offset. Numbers go through the Put helpers, which fix the byte order whatever
 * the machine.
 */
#include "IcoFile.h"

#include "AppIcon.h"
#include "ArtCommon.h"

#include <QBuffer>

#include <cstdint>

namespace artgen {

namespace {

void PutU8(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xff));
}
// Low byte first, as the format requires: 40 written by PutU32 becomes 28 00 00 00 in hex.
void PutU16(QByteArray& out, int v) {
    PutU8(out, v);
    PutU8(out, v >> 8);
}
void PutU32(QByteArray& out, std::uint32_t v) {
    PutU16(out, static_cast<int>(v & 0xffff));
    PutU16(out, static_cast<int>(v >> 16));
}

// DIB rows are padded to whole 32-bit words: 48 pixels at 1 bit need 6 bytes but take (48 + 31) /
// 32 = 2 words, or 8 bytes.
int RowBytes(int width, int bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// The AND mask marks fully transparent pixels; rows bottom-up, 1 bit per pixel.
QByteArray AndMask(const QImage& argb) {
    const int w = argb.width();
    const int stride = RowBytes(w, 1);
    QByteArray mask;
    for (int y = argb.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. The limit of 128
            // matches ToIndexed, so masked pixels are the ones given index 0.
            if (qAlpha(line[x]) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        mask += row;
    }
    return mask;
}

QByteArray Dib(const QImage& source, int bitCount) {
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    // 4 bits give 16 colours and 8 bits 256; 32-bit images have no colour table.
    const int colours = bitCount <= 8 ? (1 << bitCount) : 0;

    QVector<QRgb> palette;
    QImage indexed;
    if (colours) {
        // Index 0 is the black that sits under transparent pixels (the AND mask hides it).
        palette = BuildPalette(argb, colours, {qRgb(0, 0, 0)});
        // BuildPalette may return fewer colours, but the header announces the full number and
        // readers find the pixels by skipping that many entries.
        while (palette.size() < colours)
            palette.push_back(qRgb(0, 0, 0));
        // Masked pixels need black because classic icon drawing XORs the colour onto the
        // background; any other value would tint it.
        indexed = ToIndexed(argb, palette, 0);
    }

    const int stride = RowBytes(w, bitCount);
    const QByteArray mask = AndMask(argb);
    QByteArray out;
    // The fields from here form a BITMAPINFOHEADER, which is 40 bytes long; their order and widths
    // are fixed.
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(w));
    PutU32(out, static_cast<std::uint32_t>(2 * h)); // colour bits and mask stacked
    PutU16(out, 1);
    PutU16(out, bitCount);
    PutU32(out, 0);
    // Counts both bitmaps: 48 x 48 at 8 bits is 48 * 48 + 8 * 48 = 2688 bytes.
    PutU32(out, static_cast<std::uint32_t>(stride * h + mask.size()));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(colours));
    PutU32(out, 0);
    for (const QRgb c : palette) {
        PutU8(out, qBlue(c));
        PutU8(out, qGreen(c));
        PutU8(out, qRed(c));
        PutU8(out, 0);
    }
    // The positive height in the header means the bottom row comes first.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        if (bitCount == 32) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                row[4 * x] = static_cast<char>(qBlue(line[x]));
                row[4 * x + 1] = static_cast<char>(qGreen(line[x]));
                row[4 * x + 2] = static_cast<char>(qRed(line[x]));
                row[4 * x + 3] = static_cast<char>(qAlpha(line[x]));
            }
        } else {
            const uchar* line = indexed.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (bitCount == 8) {
                    row[x] = static_cast<char>(line[x]);
                } else {
                    // Two pixels share a byte, the left one in the high half: indices 5 and 9 give
                    // 0x59. The OR relies on the row starting as zeros.
                    const int shift = (x % 2) ? 0 : 4;
                    row[x / 2] = static_cast<char>(row[x / 2] | (line[x] << shift));
                }
            }
        }
        out += row;
    }
    out += mask;
    return out;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray BuildIcoFile(const QVector<IcoEntry>& entries) {
    QVector<QByteArray> payloads;
    for (const IcoEntry& e : entries)
        payloads.push_back(e.png ? Png(e.image) : Dib(e.image, e.bitCount));

    QByteArray out;
    PutU16(out, 0);
    PutU16(out, 1); // 1 = icon, 2 = cursor
    PutU16(out, static_cast<int>(entries.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry, so ten entries put the
    // first image at 166.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const IcoEntry& e = entries[i];
        const int w = e.image.width();
        const int h = e.image.height();
        PutU8(out, w >= 256 ? 0 : w); // 0 stands for 256
        PutU8(out, h >= 256 ? 0 : h);
        // Only 16 fits this byte; 256 colours, like no palette, is written as 0.
        PutU8(out, !e.png && e.bitCount == 4 ? 16 : 0);
        PutU8(out, 0);
        PutU16(out, 1);
        PutU16(out, e.png ? 32 : e.bitCount);
        PutU32(out, static_cast<std::uint32_t>(payloads[i].size()));
        PutU32(out, offset);
        offset += static_cast<std::uint32_t>(payloads[i].size());
    }
    // Must follow the directory's order, since the offsets were summed that way.
    for (const QByteArray& payload : payloads)
        out += payload;
    return out;
}

QVector<IcoEntry> ApplicationIconEntries() {
    QVector<IcoEntry> entries;
    // Each size is drawn anew instead of being scaled from a larger one.
    for (const int bits : {32, 8, 4}) {
        for (const int size : {48, 32, 16})
            entries.push_back({DrawAppIcon(size), bits, false});
    }
    entries.push_back({DrawAppIcon(256), 32, true});
    return entries;
}

} // namespace artgen
