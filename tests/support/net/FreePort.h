// Free TCP ports on 127.0.0.1.
#pragma once

#include <cstdint>

namespace testsupport {

// A port that was free on 127.0.0.1 a moment ago (the kernel's choice for port 0). Another
// process may take it before it is used: servers started on it retry with a fresh one.
std::uint16_t FreeLoopbackPort();

} // namespace testsupport
