// Screen information with and without a mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/screen_info.h"
#include "gfx/state.h"
#include "runtime/strings.h"
#include "tests/gfx/recording_driver.h"

namespace {

struct Screen {
    // The -9 values and the "(untouched)" name show any field query_screen does not write.
    int32_t width = -9, height = -9, depth = -9, bytes_per_pixel = -9, pitch = -9, refresh_rate = -9;
    std::string name = "(untouched)";
};

Screen query() {
    Screen s;
    StringDesc name{};
    query_screen(&s.width, &s.height, &s.depth, &s.bytes_per_pixel, &s.pitch, &s.refresh_rate, &name);
    if (name.data) {
        // Only the bits under STRING_LENGTH_MASK give the name's length.
        s.name = std::string(name.data, name.length & STRING_LENGTH_MASK);
    }
    // The name is freed whether or not anything was stored in it, after being copied into s.
    delete_string(&name);
    return s;
}

TEST(QueryScreen, DescribesTheCurrentMode) {
    RecordingDriverSetup gl;
    gl.name = "OpenGL";
    gl.has_flip = true;
    gl.refresh_rate = 75;
    RecordingDrivers drivers({gl});
    ASSERT_EQ(set_screen_size(1024, 768, 32, 2, 3, 0), 0);
    Screen s = query();
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 768);
    EXPECT_EQ(s.depth, 32);
    EXPECT_EQ(s.bytes_per_pixel, 4);
    // The pitch is 1024 pixels × 4 bytes.
    EXPECT_EQ(s.pitch, 4096);
    EXPECT_EQ(s.refresh_rate, 75);
    EXPECT_EQ(s.name, "OpenGL");

    ASSERT_EQ(set_screen_size(640, 480, 15, 1, 0, 0), 0);
    s = query();
    // A depth of 15 is reported as 16 bits in two bytes per pixel, so the pitch is 640 × 2.
    EXPECT_EQ(s.depth, 16);
    EXPECT_EQ(s.bytes_per_pixel, 2);
    EXPECT_EQ(s.pitch, 1280);
}

TEST(QueryScreen, WithoutAModeDescribesTheDesktop) {
    ASSERT_EQ(gfx_state, nullptr);
    int32_t w, h, bits, rate;
    get_desktop_info(&w, &h, &bits, &rate);
    Screen s = query();
    EXPECT_EQ(s.width, w);
    EXPECT_EQ(s.height, h);
    EXPECT_EQ(s.depth, bits);
    EXPECT_EQ(s.refresh_rate, rate);
    // With no mode, bytes_per_pixel and pitch are 0 and the name is empty.
    EXPECT_EQ(s.bytes_per_pixel, 0);
    EXPECT_EQ(s.pitch, 0);
    EXPECT_EQ(s.name, "");
    // The tests' display is a 1024 x 768 virtual screen of 32 bits per pixel.
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(bits, 32);
    EXPECT_GE(rate, 0);
}

TEST(QueryScreen, ATemporaryNameIsReleasedAndReceivesNothing) {
    RecordingDrivers drivers;
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    // The pool count is taken before the temporary is made, so it should come back to this value
    // once query_screen releases it.
    const int32_t in_use = temp_string_pool.in_use;
    int32_t w = 0, h = 0, d = 0, b = 0, p = 0, r = 0;
    StringDesc* temp = wrap_cstring("", 1);
    ASSERT_NE(temp, &empty_string);
    query_screen(&w, &h, &d, &b, &p, &r, temp);
    EXPECT_EQ(temp_string_pool.in_use, in_use);
    // The temporary is released rather than filled, so its data is null afterwards.
    EXPECT_EQ(temp->data, nullptr);
    EXPECT_EQ(w, 320);
}

TEST(QueryScreen, AnExhaustedPoolLeavesTheSharedEmptyStringEmpty) {
    // The viewer wraps "" for the name; with no temporary left it passes empty_string itself,
    // which must not receive the driver's name.
    RecordingDriverSetup gl;
    gl.name = "OpenGL";
    RecordingDrivers drivers({gl});
    ASSERT_EQ(set_screen_size(1024, 768, 32, 2, 3, 0), 0);
    std::vector<StringDesc*> taken;
    // The pool is drained so that wrap_cstring has no temporary left and falls back to
    // empty_string.
    while (StringDesc* s = acquire_temp_string()) {
        taken.push_back(s);
    }
    int32_t w = 0, h = 0, d = 0, b = 0, p = 0, r = 0;
    StringDesc* name = wrap_cstring("", 1);
    ASSERT_EQ(name, &empty_string);
    query_screen(&w, &h, &d, &b, &p, &r, name);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(empty_string.data, nullptr);
    EXPECT_EQ(empty_string.length, 0);
    EXPECT_EQ(empty_string.capacity, 0);
    for (StringDesc* s : taken) {
        release_temp_string(s);
    }
    // empty_string is restored for later tests even if the checks above failed.
    std::free(empty_string.data);
    empty_string = {};
}

}  // namespace
