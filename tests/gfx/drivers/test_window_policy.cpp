// The pump policy that the window layers share: how many events one pump takes, keys waiting
// behind a full key ring for a program that reads it, and the caption's copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "gfx/drivers/window_policy.h"
#include "gfx/input.h"

namespace {

// Events a pump started at now_ms takes from an endless queue.
int32_t events_taken(PumpState* pump, uint32_t now_ms) {
    pump_begin(pump, now_ms);
    int32_t taken = 0;
    while (pump_may_take(pump)) {
        ++taken;
    }
    pump_end(pump);
    return taken;
}

class PumpPolicyTest : public ::testing::Test {
  protected:
    PumpState pump{};
    void SetUp() override {
        key_ring_read = 0;
        key_ring_write = 0;
    }
    void TearDown() override {
        key_ring_read = 0;
        key_ring_write = 0;
    }
    void fill_ring() {
        for (int32_t i = 1; i < KEY_RING_SIZE; ++i) {
            post_key(i);
        }
        ASSERT_TRUE(key_ring_full());
    }
};

TEST_F(PumpPolicyTest, APumpTakesAtMostTheLimit) {
    pump_reset(&pump, 1000);
    EXPECT_EQ(events_taken(&pump, 1000), PUMP_MESSAGE_LIMIT);
    EXPECT_EQ(events_taken(&pump, 1010), PUMP_MESSAGE_LIMIT) << "each pump has its own share";
}

// While the ring is full the pump takes nothing, as long as the program reads within the
// patience; a read makes room and restarts the patience.
TEST_F(PumpPolicyTest, KeysWaitWhileTheProgramReads) {
    pump_reset(&pump, 1000);
    fill_ring();
    EXPECT_EQ(events_taken(&pump, 1000), 0);
    EXPECT_EQ(events_taken(&pump, 1000 + KEY_BACKLOG_PATIENCE_MS - 1), 0);
    key_ring_read = (key_ring_read + 1) % KEY_RING_SIZE;  // the program reads one key
    // One free slot: the pump takes events until the ring is full again (here none posts a key,
    // so up to the limit).
    EXPECT_EQ(events_taken(&pump, 1000 + KEY_BACKLOG_PATIENCE_MS + 200), PUMP_MESSAGE_LIMIT);
    post_key(99);
    EXPECT_EQ(events_taken(&pump, 1000 + KEY_BACKLOG_PATIENCE_MS + 210), 0) << "read at the last pump";
}

// A program that never reads: after the patience the pump takes events again and the ring drops
// its oldest codes, also across the wrap of the millisecond clock.
TEST_F(PumpPolicyTest, KeysNobodyReadsGiveWayAfterThePatience) {
    for (const uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        key_ring_read = key_ring_write = 0;
        pump_reset(&pump, start);
        fill_ring();
        EXPECT_EQ(events_taken(&pump, start + 10), 0);
        EXPECT_EQ(events_taken(&pump, start + KEY_BACKLOG_PATIENCE_MS - 1), 0);
        EXPECT_EQ(events_taken(&pump, start + KEY_BACKLOG_PATIENCE_MS), PUMP_MESSAGE_LIMIT);
        EXPECT_EQ(events_taken(&pump, start + KEY_BACKLOG_PATIENCE_MS + 10), PUMP_MESSAGE_LIMIT);
    }
}

// Time the layer held the frame lock is time a program waiting for the lock could not read: it
// does not count against the patience, whatever the clock's value.
TEST_F(PumpPolicyTest, TheLayersOwnLockTimeDoesNotCountAsUnread) {
    for (const uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        key_ring_read = key_ring_write = 0;
        pump_reset(&pump, start);
        fill_ring();
        EXPECT_EQ(events_taken(&pump, start), 0);
        // A pump that held the lock for two seconds (a flood read under it, say), then a frame
        // of the program's own.
        pump_lock_held(&pump, 2000);
        EXPECT_EQ(events_taken(&pump, start + 2000 + 16), 0) << "the program had 16 ms, not 2 s";
        EXPECT_EQ(events_taken(&pump, start + 2000 + KEY_BACKLOG_PATIENCE_MS - 1), 0);
        EXPECT_EQ(events_taken(&pump, start + 2000 + KEY_BACKLOG_PATIENCE_MS), PUMP_MESSAGE_LIMIT);
    }
    // Lock time that runs a moment past the next pump's clock reading counts as none.
    key_ring_read = key_ring_write = 0;
    pump_reset(&pump, 5000);
    fill_ring();
    pump_lock_held(&pump, 30);
    EXPECT_EQ(events_taken(&pump, 5010), 0);
}

TEST(CopyCaption, CutToFitFromAnySource) {
    char caption[WINDOW_CAPTION_SIZE];
    copy_caption(caption, "tileview");
    EXPECT_STREQ(caption, "tileview");
    copy_caption(caption, nullptr);
    EXPECT_STREQ(caption, "");
    const std::string long_title(300, 'x');
    copy_caption(caption, long_title.c_str());
    EXPECT_EQ(std::strlen(caption), static_cast<size_t>(WINDOW_CAPTION_SIZE - 1));
    // A title inside the caption itself: its tail, moved to the front.
    copy_caption(caption, "0123456789");
    copy_caption(caption, caption + 4);
    EXPECT_STREQ(caption, "456789");
}

}  // namespace
