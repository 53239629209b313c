// Failures of a large table of cases, counted: a test that runs through many combinations reports
// how many of them failed and the first few, instead of stopping at the first, so that a fault
// shows how widespread it is.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

struct FailureTally {
    static constexpr int32_t SHOWN = 5;  // the combinations described in full

    int32_t cases = 0;
    int32_t failures = 0;
    std::string first;  // the first SHOWN failures, one a line

    // Counts one case; describe() says what it was, and is called only when it failed and is
    // among the first.
    template <typename Describe>
    requires std::is_invocable_r_v<std::string, Describe>
    void check(bool passed, Describe describe) {
        ++cases;
        if (passed) {
            return;
        }
        if (failures < SHOWN) {
            first += "\n  " + describe();
        }
        ++failures;
    }
    void check(bool passed, const std::string& what) {
        check(passed, [&what] { return what; });
    }

    // Success when no case failed; else the count and the first failures.
    ::testing::AssertionResult none_failed() const {
        if (failures == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << failures << " of " << cases << " cases failed; the first "
                                             << (failures < SHOWN ? failures : SHOWN) << ":" << first;
    }
};
