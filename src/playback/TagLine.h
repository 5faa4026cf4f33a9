#pragma once
// Cutting the artist and the year out of a file's last 128 bytes (the ID3v1 layout), and the
// status-line text made of them and the file's name. Pure functions; any thread.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace playback {

inline constexpr std::size_t TagBlockSize = 128;

// Field bytes as they stand in the file: Windows-1251, not converted.
struct TagFields {
    std::string artist;
    std::string year;
};

// Only the first TagBlockSize bytes of block are looked at; a shorter block reads as if
// zero-filled up to that size. No "TAG" marker is checked: any bytes are cut the same way.
TagFields CutTagFields(std::span<const std::uint8_t> block);

// The field's bytes up to the first zero byte or the width, then spaces (0x20 only) removed at
// both ends. Bytes beyond block's end count as zero.
std::string CutTagField(std::span<const std::uint8_t> block, std::size_t offset, std::size_t width);

// The text after the last '/' or '\\', the whole path when it has neither.
QString FilePart(const QString& path);

// artist + five spaces + file part + four spaces + year; the spaces stand even when a field is
// empty.
QString TagLine(const TagFields& fields, const QString& filePart);

} // namespace playback
