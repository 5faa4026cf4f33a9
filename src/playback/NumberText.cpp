/*
 * Turns text into 32-bit numbers and back. TextToNumber moves one index through blanks, sign, base
 * mark and digits, and each stage may be absent.
 */
#include "NumberText.h"

#include <cstddef>

namespace playback {

namespace {

// The value of c as a digit of base, or -1.
int DigitValue(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    // The base decides last: '7' is a digit in base 10 but gives -1 in base 2.
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

} // namespace

std::int32_t TextToNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // The sign stands before the base mark: "-$10" gives -16, while "$-10" stops at the '-' and
    // gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // Unsigned arithmetic wraps by definition.
    std::uint64_t accumulated = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            break;
        accumulated = accumulated * base + static_cast<std::uint64_t>(digit);
    }
    if (negative)
        accumulated = 0 - accumulated;
    // Only the low 32 bits count: "4294967297" is 2^32 + 1 and gives 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(accumulated));
}

std::string NumberToText(std::int32_t number) {
    return std::to_string(number);
}

} // namespace playback
