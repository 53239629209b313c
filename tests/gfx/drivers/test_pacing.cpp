// Retrace pacing: the wait ends at the next period boundary of the clock, not a period after the
// call, so the time a program spends drawing does not lengthen its frames.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/drivers/pacing.h"
#include "runtime/platform.h"
#include "tests/gfx/drivers/hand_state.h"

namespace {

// A clock of 1,000,000 ticks per second that the test sets, and the sleeps that were asked for.
int64_t fake_now = 0;
std::vector<uint32_t> sleeps;

int32_t fake_frequency(int64_t* frequency) {
    *frequency = 1000000;
    return 1;
}
int32_t no_frequency(int64_t*) {
    return 0;
}
int64_t fake_counter() {
    return fake_now;
}
void fake_sleep(uint32_t ms) {
    sleeps.push_back(ms);
    fake_now += static_cast<int64_t>(ms) * 1000;
}

class PacingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform_ops = platform_defaults;
        platform_ops.performance_frequency = fake_frequency;
        platform_ops.performance_counter = fake_counter;
        platform_ops.sleep = fake_sleep;
        fake_now = 0;
        sleeps.clear();
    }
    void TearDown() override { platform_ops = platform_defaults; }
};

}  // namespace

TEST(Pacing, PeriodInMilliseconds) {
    EXPECT_EQ(vsync_period_ms(), VSYNC_DEFAULT_MS);  // no mode
    HandState hand;
    const int32_t rates[][2] = {{0, 16}, {60, 16}, {75, 13}, {85, 11}, {-5, 16}, {1, 1000}};
    for (const auto& rate : rates) {
        hand.state.refresh_rate = rate[0];
        EXPECT_EQ(vsync_period_ms(), rate[1]) << rate[0];
    }
}

TEST(Pacing, TicksToTheNextBoundary) {
    struct Case {
        int64_t now;
        int32_t rate;
        int64_t ticks;
    };
    // 1,000,000 ticks per second: 60 Hz is a period of 16,666 ticks, no rate one of 16,000.
    const Case cases[] = {
        {0, 60, 16666},        // on a boundary: the retrace that began has passed
        {1, 60, 16665},        // just after one
        {16665, 60, 1},        // just before the next
        {16666, 60, 16666},    // on the next
        {100000, 60, 16662},   // 100000 = 6 x 16666 + 4
        {5000, 0, 11000},      // no rate: 16 ms periods
        {5000, -3, 11000},     // nor a negative one
        {999999, 1000000, 1},  // one tick per period still waits a tick
        {-40, 60, 16666},      // a counter below zero counts as its start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ticks_to_next_retrace(c.now, 1000000, c.rate), c.ticks) << c.now << " at " << c.rate;
    }
}

// A wait for the display's retrace cannot end twice within half a period; one that does, did not
// wait.
TEST(Pacing, ARetraceWaitThatEndsTooSoonDidNotWait) {
    struct Case {
        int64_t previous, now;
        int32_t rate;
        bool early;
    };
    // 1,000,000 ticks per second: 60 Hz is a period of 16,666 ticks, half of it 8,333.
    const Case cases[] = {
        {-1, 5, 60, false},                                  // the first wait
        {1000, 1000, 60, true},                              // at once
        {1000, 9332, 60, true},                              // just under half a period
        {1000, 9333, 60, false},                             // half a period: a retrace may have come
        {1000, 17666, 60, false},                            // a period, as a real retrace wait ends
        {1000, 8999, 0, true},                               // no rate: 16 ms periods
        {1000, 9000, 0, false},   {20000, 1000, 60, false},  // a clock that went back proves nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(retrace_wait_returned_early(c.previous, c.now, 1000000, c.rate), c.early)
            << c.previous << " to " << c.now << " at " << c.rate;
    }
}

TEST_F(PacingTest, DrawingTimeDoesNotLengthenTheFrame) {
    HandState hand;
    hand.state.refresh_rate = 50;  // 20 ms periods
    // Frames that draw for 7 ms, then for 19 ms, and one that overruns (25 ms): the waits end on
    // the boundaries 20, 40, 60 and then 100, never one period after the call.
    const int64_t draw_ms[] = {7, 19, 25};
    std::vector<int64_t> wakes;
    fake_now = 1000;  // 1 ms into the first period
    sleep_vsync();
    wakes.push_back(fake_now);
    for (int64_t draw : draw_ms) {
        fake_now += draw * 1000;
        sleep_vsync();
        wakes.push_back(fake_now);
    }
    EXPECT_EQ(wakes, (std::vector<int64_t>{20000, 40000, 60000, 100000}));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{19, 13, 1, 15}));
}

TEST_F(PacingTest, PartialMillisecondsRoundUp) {
    HandState hand;
    hand.state.refresh_rate = 60;
    fake_now = 500;  // 16,166 ticks before the boundary at 16,666
    sleep_vsync();
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{17}));
}

TEST_F(PacingTest, WithoutAClockAWholePeriodIsSlept) {
    platform_ops.performance_frequency = no_frequency;
    HandState hand;
    hand.state.refresh_rate = 75;
    sleep_vsync();
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{13}));
}
