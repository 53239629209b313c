// The caption across new windows, for the drivers whose update thread makes the window anew on
// Alt+Enter: the caption stays what the program last set, also when a title is set while the
// window is being made again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gfx/state.h"
#include "runtime/strings.h"
#include "tests/wait_for.h"

// What the check needs of a driver's window, through the platform's own eyes.
struct CaptionedWindow {
    uint64_t (*current)();                      // the window now: changes whenever it is made anew
    bool (*active)();                           // the window is active: only then does it take Alt+Enter
    bool (*shows)(const std::string& caption);  // the window shows this caption
    void (*toggle)();                           // Alt+Enter, as the window system delivers it
};

// Sets titles while the update thread makes the window again, one toggle at a time so that each
// is seen through (a new window takes Alt+Enter once the window manager has given it the focus);
// after every new window, the caption is the last one set.
inline void expect_the_caption_to_survive_new_windows(const CaptionedWindow& window) {
    set_window_title(wrap_cstring("Renamed", 0));
    EXPECT_TRUE(wait_for([&] { return window.shows("Renamed"); }));
    uint64_t before = window.current();
    ASSERT_TRUE(wait_for(window.active)) << "the window never became active";
    window.toggle();
    ASSERT_TRUE(wait_for([&] { return window.current() != before; })) << "no new window";
    EXPECT_TRUE(wait_for([&] { return window.shows("Renamed"); }));

    for (int32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::string caption = "Caption " + std::to_string(i);
        before = window.current();
        ASSERT_TRUE(wait_for(window.active)) << "the window never became active";
        window.toggle();
        set_window_title(wrap_cstring(caption.c_str(), 0));  // while the window is being made
        ASSERT_TRUE(wait_for([&] { return window.current() != before; })) << "no new window";
        EXPECT_TRUE(wait_for([&] { return window.shows(caption); }));
    }
}
