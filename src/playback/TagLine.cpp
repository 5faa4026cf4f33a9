/*
 * Cuts the artist and year out of a tag block and joins them with a file name into one line of
 * text. CutTagFields applies the fixed offsets through CutTagField, and TagLine converts the raw
 * bytes to Unicode only when the line is built.
 */
#include "TagLine.h"

#include "TextCodec.h"

#include <algorithm>

namespace playback {
namespace {
constexpr std::size_t ArtistOffset = 33;
constexpr std::size_t ArtistWidth = 30;
constexpr std::size_t YearOffset = 93;
constexpr std::size_t YearWidth = 4;
} // namespace

std::string CutTagField(std::span<const std::uint8_t> block, std::size_t offset,
                        std::size_t width) {
    block = block.first(std::min(block.size(), TagBlockSize));
    if (offset >= block.size())
        return {};
    // The width is cut to what the block holds: with 95 bytes, the year at 93 gets 2 bytes, not 4.
    auto field = block.subspan(offset, std::min(width, block.size() - offset));
    auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    auto begin = field.begin();
    while (begin != end && *begin == 0x20)
        ++begin;
    while (end != begin && *(end - 1) == 0x20)
        --end;
    return std::string(begin, end);
}

TagFields CutTagFields(std::span<const std::uint8_t> block) {
    return {CutTagField(block, ArtistOffset, ArtistWidth),
            CutTagField(block, YearOffset, YearWidth)};
}

QString FilePart(const QString& path) {
    // With neither separator both searches give -1, so mid(0) returns the whole path. A path
    // ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString TagLine(const TagFields& fields, const QString& filePart) {
    const auto bytes = [](const std::string& s) {
        return QByteArrayView(s.data(), static_cast<qsizetype>(s.size()));
    };
    return FromCp1251(bytes(fields.artist)) + QStringLiteral("     ") + filePart +
           QStringLiteral("    ") + FromCp1251(bytes(fields.year));
}

} // namespace playback
