// Bounded polling for conditions that have no event to wait on.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Calls `condition` every `step` until it returns true (then true) or `timeout` has passed
// (then false). The condition is tried at least once, and once more at the deadline.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

} // namespace testsupport
