// Graphics input: the key ring, key strings, key states and the mouse through the driver.
#include <gtest/gtest.h>

#include <string>

#include "gfx/input.h"
#include "gfx/state.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/gfx/recording_driver.h"

namespace {

// Setting the read index equal to the write index empties the ring without reading it; SetUp and
// TearDown both call this, since codes posted in one test would otherwise reach the next.
void drain_ring() {
    key_ring_read = key_ring_write;
}

// Takes a key string and returns its bytes, releasing the temporary.
std::string take_key_string() {
    StringDesc* s = gfx_key_string();
    // A descriptor with no data gives an empty string, and the length is masked so only the bits
    // in STRING_LENGTH_MASK count as bytes.
    std::string bytes = s->data ? std::string(s->data, s->length & STRING_LENGTH_MASK) : std::string();
    // Releasing here is what lets KeyStrings check that the temporary pool's in-use count is back
    // where it was.
    release_temp_string(s);
    return bytes;
}

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drain_ring();
        // The ring is drained before the mode is set and the driver log is cleared after it, so
        // each test sees only its own keys and driver calls.
        ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
        driver_calls.clear();
    }
    void TearDown() override { drain_ring(); }
    // This member is built with the fixture, before SetUp runs, so the mode set in SetUp already
    // goes through these recording drivers.
    RecordingDrivers drivers;
};

TEST_F(InputTest, FullRingDropsTheOldestCode) {
    // Sixteen posts leave fifteen codes: the reads start at 2, so code 1 was dropped, and the
    // sixteenth poll returns 0 for an empty ring.
    for (int32_t code = 1; code <= 16; ++code) {
        post_key(code);
    }
    for (int32_t code = 2; code <= 16; ++code) {
        EXPECT_EQ(poll_key(), code);
    }
    EXPECT_EQ(poll_key(), 0);
}

TEST_F(InputTest, ZeroAndNegativeCodesNeverEnterTheRing) {
    post_key(0);
    post_key(-5);
    EXPECT_EQ(gfx_key_hit(), 0);
}

TEST_F(InputTest, KeyStrings) {
    const struct {
        int32_t code;
        std::string bytes;
    } cases[] = {
        {'a', "a"},
        {'Q', "Q"},
        {255, "\xff"},
        {256, "\xffX"},
        {257, "\xffH"},
        {258, "\xffP"},
        {259, "\xffK"},
        {260, "\xffM"},
        {261, "\xffR"},
        {262, "\xffS"},
        {263, "\xffG"},
        {264, "\xffO"},
        {265, "\xffI"},
        {266, "\xffQ"},
        {267, "\xff;"},
        {276,
         "\xff"
         "D"},
        {300,
         "\xff"
         "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        post_key(c.code);
        const int32_t pool_in_use = temp_string_pool.in_use;
        EXPECT_EQ(take_key_string(), c.bytes);
        EXPECT_EQ(temp_string_pool.in_use, pool_in_use);
    }
    // With the ring empty, the shared empty_string descriptor itself comes back rather than a
    // temporary.
    StringDesc* none = gfx_key_string();
    EXPECT_EQ(none, &empty_string);
}

TEST_F(InputTest, KeyHitDoesNotConsumeAndEachAccessLocksOnce) {
    post_key('x');
    EXPECT_EQ(gfx_key_hit(), 1);
    EXPECT_EQ(take_key_string(), "x");
    EXPECT_EQ(gfx_key_hit(), 0);
    // Each of the three calls takes and releases its own bracket, and the key string still returns
    // 'x' after the hit, so checking for a hit leaves the code in the ring.
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock", "lock", "unlock", "lock", "unlock"}));
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);
}

TEST_F(InputTest, AnAccessInsideAHeldBracketNeitherLocksNorUnlocks) {
    gfx_auto_lock();
    post_key('y');
    EXPECT_EQ(gfx_key_hit(), 1);
    EXPECT_EQ(poll_key(), 'y');
    EXPECT_NE(gfx_state->state_flags & STATE_AUTO_LOCK, 0u);
    gfx_auto_unlock();
    // The only pair in the log is from gfx_auto_lock and gfx_auto_unlock, so the hit and the poll
    // inside the bracket took none of their own.
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(InputTest, KeyDownReadsTheStateArray) {
    gfx_state->key_states[72] = -1;
    EXPECT_EQ(gfx_is_key_down(72), -1);
    EXPECT_EQ(gfx_is_key_down(80), 0);
    driver_calls.clear();
    // 128 and -1 both return 0 and reach the driver not at all.
    EXPECT_EQ(gfx_is_key_down(128), 0);
    EXPECT_EQ(gfx_is_key_down(-1), 0);
    EXPECT_TRUE(driver_calls.empty());  // out of range: no bracket taken
}

TEST_F(InputTest, WaitKeyReleasesTheLockBetweenPolls) {
    // The key arrives while the program is not holding the lock, as the window's thread would
    // post it: here on the third release of the bracket.
    int32_t unlocks = 0;
    drivers.setups[0].on_call = [&unlocks](const DriverCall& call) {
        // The key is posted at the third release, so the poll after it finds the key and releases
        // a fourth time, which the check on unlocks below depends on.
        if (call.slot == "unlock" && ++unlocks == 3) {
            post_key(260);
        }
    };
    EXPECT_EQ(gfx_wait_key(), 260);
    EXPECT_EQ(unlocks, 4);
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);
}

TEST_F(InputTest, MouseComesFromTheDriverInsideTheBracket) {
    drivers.setups[0].mouse[0] = 10;
    drivers.setups[0].mouse[1] = 20;
    drivers.setups[0].mouse[2] = -3;
    drivers.setups[0].mouse[3] = 5;
    int32_t x = 0, y = 0, wheel = 0, buttons = 0;
    EXPECT_EQ(gfx_get_mouse(&x, &y, &wheel, &buttons), 0);
    EXPECT_EQ((std::vector<int32_t>{x, y, wheel, buttons}), (std::vector<int32_t>{10, 20, -3, 5}));
    // Null pointers for wheel and buttons are accepted, and the driver is still asked.
    EXPECT_EQ(gfx_get_mouse(&x, &y, nullptr, nullptr), 0);
    EXPECT_EQ(call_sequence(),
              (std::vector<std::string>{"lock", "get_mouse", "unlock", "lock", "get_mouse", "unlock"}));

    drivers.setups[0].mouse_result = -1;  // pointer outside the window
    set_error_number(0);
    // A driver result of -1 makes the call return 1 with all four outputs set to -1 and error
    // number 1.
    EXPECT_EQ(gfx_get_mouse(&x, &y, &wheel, &buttons), 1);
    EXPECT_EQ((std::vector<int32_t>{x, y, wheel, buttons}), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(get_error_number(), 1);

    driver_calls.clear();
    EXPECT_EQ(gfx_set_mouse(5000, -3, -1), 0);
    // The values go to the driver exactly as given, with no clipping to the screen.
    EXPECT_EQ(calls_of("set_mouse")[0].args, (std::vector<int32_t>{5000, -3, -1}));
}

TEST(InputWithoutMode, AnswersItsNoModeValues) {
    ASSERT_EQ(gfx_state, nullptr);
    // The ring is drained at the end because nothing in this test reads 'z' out of it.
    post_key('z');  // the ring lives across modes, but nothing reads it without a mode
    EXPECT_EQ(gfx_key_string(), &empty_string);
    EXPECT_EQ(gfx_wait_key(), 0);
    EXPECT_EQ(gfx_key_hit(), 0);
    EXPECT_EQ(gfx_is_key_down(72), 0);
    int32_t v[4] = {7, 7, 7, 7};
    set_error_number(0);
    EXPECT_EQ(gfx_get_mouse(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2], v[3]}), (std::vector<int32_t>{-1, -1, -1, -1}));
    set_error_number(0);
    EXPECT_EQ(gfx_set_mouse(1, 1, 0), 1);
    EXPECT_EQ(get_error_number(), 1);
    drain_ring();
}

}  // namespace
