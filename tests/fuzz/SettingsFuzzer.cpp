// Any bytes as a settings file: what is written must read back as the same lines and write
// again as the same bytes, a file without the UTF-8 mark must never gain one, and a value put
// under a key must be found again after a rewrite with everything else unchanged.

#include "NumberText.h"
#include "SettingsFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace playback;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

constexpr std::string_view kMark = "\xEF\xBB\xBF";
// "Громкость" in Windows-1251.
constexpr std::string_view kKey = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC";

bool EveryLineEndsInCrLf(std::string_view written) {
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && (i + 1 == written.size() || written[i + 1] != '\n'))
            return false;
        if (written[i] == '\n' && (i == 0 || written[i - 1] != '\r'))
            return false;
    }
    return written.empty() || written.ends_with("\r\n");
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A value as the volume field could hold it: no line end, and (since the reader drops them)
// no leading blanks.
std::string ValueFrom(std::string_view input) {
    std::string value;
    for (char c : input.substr(0, 24))
        if (c != '\r' && c != '\n' && (!value.empty() || (c != ' ' && c != '\t')))
            value += c;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const SettingsDocument document = ParseSettings(input);
    const std::string written = WriteSettings(document);
    Check(ParseSettings(written) == document);
    Check(WriteSettings(ParseSettings(written)) == written);
    Check(EveryLineEndsInCrLf(written));
    Check(document.utf8 == written.starts_with(kMark));

    // Bytes under the key, put and read back through a rewrite.
    const std::string value = ValueFrom(input);
    SettingsDocument changed = document;
    PutSetting(changed, kKey, value);
    const SettingsDocument reread = ParseSettings(WriteSettings(changed));
    Check(reread == changed);
    Check(FindSetting(reread, kKey) == std::string(Trim(value)));
    Check(reread.lines.size() == document.lines.size() + (FindSetting(document, kKey) ? 0 : 1));

    Check(Utf8ToBytes(BytesToUtf8(input)) == std::string(input));

    const std::int32_t number = TextToNumber(input);
    Check(TextToNumber(NumberToText(number)) == number);
    return 0;
}
