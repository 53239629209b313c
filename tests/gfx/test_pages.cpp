// Pages: the retrace wait, page copy and presentation, and the choice of work and visible page.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/pages.h"
#include "gfx/state.h"
#include "tests/gfx/recording_driver.h"

namespace {

// A row counts only if its flag byte is exactly 0xFF; any other nonzero value fails the check.
bool rows_dirty(int32_t first, int32_t last) {
    for (int32_t y = first; y <= last; ++y) {
        if (gfx_state->dirty_lines[y] != 0xFF) {
            return false;
        }
    }
    return true;
}

// Any nonzero flag byte in rows 0 to height-1 counts as dirty.
bool no_row_dirty() {
    for (int32_t y = 0; y < gfx_state->height; ++y) {
        if (gfx_state->dirty_lines[y]) {
            return false;
        }
    }
    return true;
}

// A two-page 320 x 200 x 8 mode with clean dirty flags and an empty log.
void two_pages() {
    ASSERT_EQ(set_screen_mode(13, 0, 2, 0, 0), 0);
    // Mode 13 has 200 rows, so this clears every row's flag; a test then sees only the rows its
    // own calls mark.
    std::memset(gfx_state->dirty_lines, 0, 200);
    driver_calls.clear();
}

TEST(WaitPort, OnlyTheRetraceWaitOnTheStatusPortReachesTheDriver) {
    // Without a mode, the wait returns at once and has no driver to call.
    wait_port(0x3DA, 8, 0);  // no mode: returns at once
    RecordingDrivers drivers;
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    driver_calls.clear();
    wait_port(0x3DA, 8, 1);
    wait_port(0x3DA, 1, 0);
    wait_port(0x3C8, 8, 0);
    // A wait only reaches the driver when it is on port 0x3DA with mask 8 and value 0; value 1,
    // mask 1 and port 0x3C8 each cause no driver call.
    EXPECT_TRUE(driver_calls.empty());
    wait_port(0x3DA, 8, 0);
    EXPECT_EQ(call_sequence(), std::vector<std::string>{"wait_vsync"});
}

TEST(CopyPage, WithAFlipDriverPresentsInsteadOfCopying) {
    RecordingDriverSetup gl;
    gl.has_flip = true;
    RecordingDrivers drivers({gl});
    ASSERT_EQ(set_screen_mode(13, 0, 2, 0, 0), 0);
    gfx_state->pages[1][0] = 9;
    driver_calls.clear();
    copy_page(-1, -1);
    copy_page(1, 0);
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"flip", "flip"}));
    // The byte 9 in page 1 was not copied: with a flip driver, both calls only present the frame.
    EXPECT_EQ(gfx_state->pages[0][0], 0);
    copy_page(-1, -1);  // no mode: nothing
}

TEST(CopyPage, ToTheVisiblePageLocksOnceAndMarksTheViewportRows) {
    RecordingDrivers drivers;
    two_pages();
    for (int32_t i = 0; i < 320 * 200; ++i) {
        gfx_state->pages[1][i] = static_cast<uint8_t>(i * 7);
    }
    copy_page(1, 0);
    EXPECT_EQ(std::memcmp(gfx_state->pages[0], gfx_state->pages[1], 320 * 200), 0);
    // All 320 * 200 = 64000 bytes match, and every row of the viewport is marked 0xFF under one
    // lock and unlock pair.
    EXPECT_TRUE(rows_dirty(0, 199));
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);
}

TEST(CopyPage, ToAHiddenPageNeitherLocksNorMarks) {
    RecordingDrivers drivers;
    two_pages();
    gfx_state->pages[0][320 * 199 + 319] = 0x5A;
    // The copy covers the last byte, at offset 320 * 199 + 319 = 63999, yet a hidden target takes
    // no lock and marks no row.
    copy_page(0, 1);
    EXPECT_EQ(gfx_state->pages[1][320 * 199 + 319], 0x5A);
    EXPECT_TRUE(driver_calls.empty());
    EXPECT_TRUE(no_row_dirty());
}

TEST(CopyPage, OutOfRangeOrSamePageDoesNothing) {
    RecordingDrivers drivers;
    two_pages();
    gfx_state->pages[1][0] = 1;
    copy_page(2, 0);
    copy_page(1, 2);
    // Both pages default to 0 here, so this copies page 0 onto itself and nothing happens.
    copy_page(-1, -1);  // work page 0 is the visible page
    copy_page(0, 0);
    EXPECT_EQ(gfx_state->pages[0][0], 0);
    EXPECT_TRUE(driver_calls.empty());
    EXPECT_TRUE(no_row_dirty());
}

TEST(CopyPage, HeldLockMeansTheCopyIsNotTreatedAsGoingToTheScreen) {
    RecordingDrivers drivers;
    two_pages();
    gfx_state->pages[1][5] = 3;
    gfx_state->state_flags |= STATE_LOCKED;
    copy_page(1, 0);
    // The flag is cleared again so later calls in the process do not see a lock that no driver
    // took.
    gfx_state->state_flags &= ~STATE_LOCKED;
    EXPECT_EQ(gfx_state->pages[0][5], 3);
    EXPECT_TRUE(driver_calls.empty());
    EXPECT_TRUE(no_row_dirty());
}

TEST(SetPages, ChoosesWorkAndVisiblePages) {
    RecordingDrivers drivers;
    two_pages();
    GfxState* s = gfx_state;

    set_pages(1, -1);  // only the work page
    EXPECT_EQ(s->work_page, 1);
    EXPECT_EQ(s->line_table[0], s->pages[1]);
    // Row 199 begins 199 * 320 = 63680 bytes into page 1, so changing the work page rebuilt the
    // row table.
    EXPECT_EQ(s->line_table[199], s->pages[1] + 199 * 320);
    EXPECT_EQ(s->visible_page, s->pages[0]);
    EXPECT_TRUE(driver_calls.empty());

    set_pages(-1, 1);  // only the visible page, every row dirty, one lock
    EXPECT_EQ(s->work_page, 1);
    EXPECT_EQ(s->visible_page, s->pages[1]);
    EXPECT_TRUE(rows_dirty(0, 199));
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));

    // copy_page(-1, -1) now copies the work page onto itself: nothing.
    driver_calls.clear();
    copy_page(-1, -1);
    EXPECT_TRUE(driver_calls.empty());

    set_pages(-1, -1);  // both back to page 0
    EXPECT_EQ(s->work_page, 0);
    EXPECT_EQ(s->visible_page, s->pages[0]);
    EXPECT_EQ(s->line_table[0], s->pages[0]);

    std::memset(s->dirty_lines, 0, 200);
    driver_calls.clear();
    // When both pages already have the requested values, no lock is taken and no row is marked;
    // page numbers 5 and 7 lie beyond a two-page mode and leave everything as it was.
    set_pages(0, 0);  // already so: no lock, nothing marked
    set_pages(5, 7);  // out of range: ignored
    EXPECT_TRUE(driver_calls.empty());
    EXPECT_TRUE(no_row_dirty());
    EXPECT_EQ(s->work_page, 0);
}

}  // namespace
