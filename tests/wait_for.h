// Waiting in tests on a condition rather than for a fixed time: polls until the condition holds or
// a generous limit has passed, so that a test waits as long as a busy machine needs and no longer.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// Long enough for a window manager, a display server and a loaded machine; a condition that has
// not come true by then is taken as never coming.
constexpr int32_t WAIT_LIMIT_MS = 10000;

// True as soon as condition() holds; false when it still does not after `milliseconds`.
template <typename Condition>
bool wait_for(Condition condition, int32_t milliseconds = WAIT_LIMIT_MS) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
