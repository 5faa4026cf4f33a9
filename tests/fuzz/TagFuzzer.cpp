// Any bytes as a file's last 128 bytes (and as a chosen path): each field is a run of the
// block's own bytes at its place, within its width, without a zero byte and without a space at
// either end; the tag line holds both fields converted without loss and a file part without a
// separator.

#include "TagLine.h"
#include "TextCodec.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

using namespace playback;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

struct Field {
    std::size_t offset;
    std::size_t width;
};

void CheckField(const std::array<std::uint8_t, TagBlockSize>& block, Field place,
                const std::string& value) {
    Check(value.size() <= place.width);
    Check(value.find('\0') == std::string::npos);
    Check(value.empty() || (value.front() != ' ' && value.back() != ' '));
    // Only spaces are dropped before it, and it ends at the width, a zero byte or a space run
    // that reaches one of those.
    std::size_t lead = 0;
    while (lead < place.width && block[place.offset + lead] == ' ')
        ++lead;
    Check(lead + value.size() <= place.width);
    Check(std::memcmp(block.data() + place.offset + lead, value.data(), value.size()) == 0);
    for (std::size_t i = place.offset + lead + value.size(); i < place.offset + place.width; ++i) {
        if (block[i] == 0)
            break;
        Check(block[i] == ' ');
    }
}

QByteArrayView View(const std::string& s) {
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const TagFields fields = CutTagFields(input);

    // What the reader hands over: the input's first 128 bytes, zero-filled behind.
    std::array<std::uint8_t, TagBlockSize> block{};
    std::copy_n(input.begin(), std::min(size, TagBlockSize), block.begin());
    CheckField(block, {33, 30}, fields.artist);
    CheckField(block, {93, 4}, fields.year);
    const TagFields fromBlock = CutTagFields(block);
    Check(fromBlock.artist == fields.artist && fromBlock.year == fields.year);

    const QString artist = FromCp1251(View(fields.artist));
    const QString year = FromCp1251(View(fields.year));
    Check(ToCp1251(artist) == QByteArray(fields.artist.data(), qsizetype(fields.artist.size())));
    Check(ToCp1251(year) == QByteArray(fields.year.data(), qsizetype(fields.year.size())));

    const QString filePart =
        FilePart(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    Check(!filePart.contains(u'/') && !filePart.contains(u'\\'));
    Check(TagLine(fields, filePart) ==
          artist + QStringLiteral("     ") + filePart + QStringLiteral("    ") + year);
    return 0;
}
