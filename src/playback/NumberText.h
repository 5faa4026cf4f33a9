#pragma once
// The program's number rules, over single-byte text.

#include <cstdint>
#include <string>
#include <string_view>

namespace playback {

// Leading spaces and tabs, an optional sign, then "$" and hexadecimal digits, "%" and binary
// digits, or decimal digits, up to the first character that is not a digit of that base. The
// digits wrap in 64 bits; the result is their low 32 bits, signed. No digits give 0.
std::int32_t TextToNumber(std::string_view text);

// Decimal digits without leading zeros, "-" before a negative number, nothing else.
std::string NumberToText(std::int32_t number);

} // namespace playback
