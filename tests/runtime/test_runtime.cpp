#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/runtime.h"

#ifdef _WIN32
#include <float.h>
#endif

#include "runtime/platform.h"

namespace {

TEST(ErrorNumber, SetReturnsTheCodeAndGetReadsItBack) {
    for (int32_t code : {ERROR_OUT_OF_MEMORY, ERROR_ILLEGAL_CALL, ERROR_NONE, ERROR_FILE_NOT_READ}) {
        EXPECT_EQ(set_error_number(code), code);
        EXPECT_EQ(get_error_number(), code);
        EXPECT_EQ(error_number, code);
    }
}

TEST(RuntimeInit, ClearsTheErrorNumberAndTakesTheStandardHandles) {
    set_error_number(ERROR_FILE_NOT_OPENED);
    console_input_handle = nullptr;
    console_output_handle = nullptr;
    runtime_init(0, nullptr);
    EXPECT_EQ(get_error_number(), 0);
    EXPECT_EQ(console_input_handle, platform_defaults.std_input_handle());
    EXPECT_EQ(console_output_handle, platform_defaults.std_output_handle());
}

TEST(RuntimeInit, SetsRoundToNearest) {
    std::fesetround(FE_UPWARD);
#ifdef _WIN32
    // Also disturb the precision field: start-up must put 64-bit precision back.
    _controlfp(_PC_24, _MCW_PC);
#endif
    runtime_init(0, nullptr);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::nearbyint(2.5), 2.0);
#ifdef _WIN32
    EXPECT_EQ(_controlfp(0, 0) & 0x30300u, 0u);
#endif
}

TEST(RoundToInt, RoundsHalfToEven) {
    struct Case {
        double value;
        int32_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999999, 2},
        {2.5000001, 3},
        {-2.7, -3},
        {7.0, 7},
        {2147483647.0, 2147483647},
        {-2147483648.0, INT32_MIN},
        {-2147483648.5, INT32_MIN},
        {2147483647.5, INT32_MIN},  // rounds to 2^31: out of range
        {1e10, INT32_MIN},
        {nan, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_int(c.value), c.expected) << c.value;
    }
}

TEST(RoundToInt, IgnoresTheCurrentRoundingMode) {
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(round_to_int(2.5), 2);
        EXPECT_EQ(round_to_int(3.5), 4);
        EXPECT_EQ(round_to_int(-1.5), -2);
        EXPECT_EQ(round_to_int(1.2), 1);
    }
    std::fesetround(FE_TONEAREST);
}

void first_handler() {
    std::fputs("first handler\n", stderr);
    std::fflush(stderr);
}

void second_handler() {
    std::fputs("second handler\n", stderr);
    std::fflush(stderr);
}

TEST(RuntimeEnd, RunsTheExitHandlersNewestFirstAndExitsWithTheStatus) {
    EXPECT_EXIT(
        {
            runtime_init(0, nullptr);
            register_exit_handler(first_handler);
            register_exit_handler(nullptr);  // ignored, not called at exit
            register_exit_handler(second_handler);
            runtime_end(7);
        },
        ::testing::ExitedWithCode(7), "second handler\\s+first handler");
}

TEST(RuntimeEnd, ExitsWithStatusZero) {
    EXPECT_EXIT(runtime_end(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The platform's sleep waits at least as long as asked, measured on its own performance counter
// (the pacing of frames relies on both). Only a lower bound is checked, with a tenth to spare for
// a timer and a counter that tick from different sources: a loaded machine may wake a sleeper
// late, and a wait in the wrong unit would be far off.
TEST(PlatformClock, SleepWaitsAtLeastTheTimeAsked) {
    int64_t frequency = 0;
    ASSERT_TRUE(platform_defaults.performance_frequency(&frequency));
    ASSERT_GT(frequency, 0);
    for (uint32_t ms : {1u, 4u, 15u}) {
        const int64_t start = platform_defaults.performance_counter();
        platform_defaults.sleep(ms);
        const int64_t elapsed = platform_defaults.performance_counter() - start;
        EXPECT_GE(elapsed * 10000, static_cast<int64_t>(ms) * frequency * 9) << ms << " ms";
    }
}
