// Mode sets: geometry and depth normalisation, argument checks, driver selection, teardown,
// hooks, the exit handler, the window title, and memory that runs out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/input.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/allocation_failures.h"
#include "tests/failure_tally.h"
#include "tests/gfx/quiet_driver.h"
#include "tests/gfx/recording_driver.h"

namespace {

void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Drivers that accept what the product's drivers of the same names accept.
RecordingDriverSetup directx_like() {
    RecordingDriverSetup d;
    d.name = "DirectX";
    d.accepts = [](int32_t flags, int32_t) { return !(flags & MODE_OPENGL); };
    return d;
}
RecordingDriverSetup gdi_like() {
    RecordingDriverSetup d;
    d.name = "GDI";
    d.accepts = [](int32_t flags, int32_t) { return !(flags & (MODE_OPENGL | MODE_FULLSCREEN)); };
    return d;
}
RecordingDriverSetup opengl_like() {
    RecordingDriverSetup d;
    d.name = "OpenGL";
    d.has_flip = true;
    d.refresh_rate = 60;
    d.accepts = [](int32_t flags, int32_t) { return (flags & MODE_OPENGL) != 0; };
    return d;
}
RecordingDriverSetup refusing(const char* name) {
    RecordingDriverSetup d;
    d.name = name;
    d.accepts = [](int32_t, int32_t) { return false; };
    return d;
}

class ModeTest : public ::testing::Test {
  protected:
    void SetUp() override { set_env("VOREV", nullptr); }
    void TearDown() override { set_env("VOREV", nullptr); }
};

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i]) {
            return false;
        }
    }
    return true;
}

TEST_F(ModeTest, ViewerRequestGetsThirtyTwoBitOpenGLMode) {
    RecordingDrivers drivers({directx_like(), gdi_like(), opengl_like()});
    ASSERT_EQ(set_screen_size(1024, 768, 32, 2, 3, 0), 0);
    const GfxState* s = gfx_state;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mode_number, -1);
    EXPECT_EQ(s->depth, 32);
    EXPECT_EQ(s->bytes_per_pixel, 4);
    EXPECT_EQ(s->pitch, 4096);
    EXPECT_EQ(s->target_pitch, 4096);
    EXPECT_EQ(s->page_count, 2);
    EXPECT_TRUE(all_zero(s->pages[0], 3145728));
    EXPECT_TRUE(all_zero(s->pages[1], 3145728));
    EXPECT_EQ(s->visible_page, s->pages[0]);
    EXPECT_EQ(s->line_table[767], s->pages[0] + 767 * 4096);
    EXPECT_EQ(s->text_cols, 128);
    EXPECT_EQ(s->text_rows, 96);
    EXPECT_EQ(s->fg_color, 0xFFFFFFFFu);
    EXPECT_EQ(s->color_mask, 0xFFFFFFFFu);
    EXPECT_EQ(s->view_w, 1024);
    EXPECT_EQ(s->view_h, 768);
    EXPECT_EQ(s->line_table_capacity, 768);
    EXPECT_STREQ(s->driver->name, "OpenGL");
    EXPECT_EQ(s->mode_flags, 3u);
    EXPECT_EQ(s->refresh_rate, 60);
    // DirectX and GDI were tried first (two attempts each) and refused.
    const auto inits = calls_of("init");
    ASSERT_EQ(inits.size(), 5u);
    EXPECT_EQ(inits[4].driver, 2);
    EXPECT_EQ(inits[4].args, (std::vector<int32_t>{1024, 768, 32, 0, 3}));
}

struct GeometryCase {
    const char* what;
    int32_t mode;  // 0: set_screen_size with width/height below
    int32_t width, height, depth, pages, flags;
    int32_t want_depth, want_bpp, want_pitch;
    uint32_t want_mask, want_fg;
    int32_t want_pages, want_init_height;
};

TEST_F(ModeTest, DepthNormalisationAndGeometry) {
    const GeometryCase cases[] = {
        {"size 24 bits", 0, 640, 480, 24, 1, 0, 32, 4, 2560, 0xFFFFFFFF, 0xFFFFFFFF, 1, 480},
        {"size 15 bits", 0, 640, 480, 15, 1, 0, 16, 2, 1280, 0xFFFF, 0xFFFF, 1, 480},
        {"size 16 bits", 0, 320, 200, 16, 1, 0, 16, 2, 640, 0xFFFF, 0xFFFF, 1, 200},
        {"size 8 bits", 0, 640, 480, 8, 1, 0, 8, 1, 640, 255, 15, 1, 480},
        {"size 8 bits OpenGL", 0, 640, 480, 8, 1, MODE_OPENGL, 16, 2, 1280, 0xFFFF, 0xFFFF, 1, 480},
        {"mode 13 ignores depth", 13, 0, 0, 32, 1, 0, 8, 1, 320, 255, 15, 1, 200},
        {"mode 14 takes depth 32", 14, 0, 0, 32, 1, 0, 32, 4, 1280, 0xFFFFFFFF, 0xFFFFFFFF, 1, 240},
        {"mode 14 takes depth 15", 14, 0, 0, 15, 1, 0, 16, 2, 640, 0xFFFF, 0xFFFF, 1, 240},
        {"mode 14 ignores depth 7", 14, 0, 0, 7, 1, 0, 8, 1, 320, 255, 15, 1, 240},
        {"mode 1, two bits", 1, 0, 0, 0, 1, 0, 2, 1, 320, 3, 3, 1, 200},
        {"mode 2 double scan", 2, 0, 0, 0, 1, 0, 1, 1, 640, 1, 1, 1, 400},
        {"mode 9", 9, 0, 0, 0, 1, 0, 4, 1, 640, 15, 15, 1, 350},
        {"mode 12 OpenGL", 12, 0, 0, 0, 1, MODE_OPENGL, 16, 2, 1280, 0xFFFF, 0xFFFF, 1, 480},
        {"no pages", 13, 0, 0, 0, 0, 0, 8, 1, 320, 255, 15, 1, 200},
        {"negative pages", 13, 0, 0, 0, -3, 0, 8, 1, 320, 255, 15, 1, 200},
        {"three pages", 13, 0, 0, 0, 3, 0, 8, 1, 320, 255, 15, 3, 200},
    };
    RecordingDrivers drivers;
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        driver_calls.clear();
        const int32_t result = c.mode ? set_screen_mode(c.mode, c.depth, c.pages, c.flags, 0)
                                      : set_screen_size(c.width, c.height, c.depth, c.pages, c.flags, 0);
        ASSERT_EQ(result, 0);
        const GfxState* s = gfx_state;
        EXPECT_EQ(s->depth, c.want_depth);
        EXPECT_EQ(s->bytes_per_pixel, c.want_bpp);
        EXPECT_EQ(s->pitch, c.want_pitch);
        EXPECT_EQ(s->color_mask, c.want_mask);
        EXPECT_EQ(s->fg_color, c.want_fg);
        EXPECT_EQ(s->page_count, c.want_pages);
        const auto inits = calls_of("init");
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].args[1], c.want_init_height);
        EXPECT_EQ(inits[0].args[2], c.want_depth < 8 ? 8 : c.want_depth);
    }
}

TEST_F(ModeTest, BadArgumentsLeaveThePreviousModeInPlace) {
    RecordingDrivers drivers;
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    GfxState* before = gfx_state;
    driver_calls.clear();
    struct Call {
        const char* what;
        int32_t (*run)();
    };
    const Call calls[] = {
        {"unsupported mode 3", [] { return set_screen_mode(3, 0, 1, 0, 0); }},
        {"unsupported mode 10", [] { return set_screen_mode(10, 0, 1, 0, 0); }},
        {"mode 22", [] { return set_screen_mode(22, 0, 1, 0, 0); }},
        {"mode -1", [] { return set_screen_mode(-1, 0, 1, 0, 0); }},
        {"width 0", [] { return set_screen_size(0, 480, 8, 1, 0, 0); }},
        {"negative height", [] { return set_screen_size(640, -1, 8, 1, 0, 0); }},
        {"depth 12", [] { return set_screen_size(640, 480, 12, 1, 0, 0); }},
        {"page beyond 32 bits", [] { return set_screen_size(65536, 65536, 32, 1, 0, 0); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        set_error_number(0);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(get_error_number(), 1);
        EXPECT_EQ(gfx_state, before);
        EXPECT_EQ(gfx_state->mode_number, 13);
    }
    EXPECT_TRUE(driver_calls.empty());
}

TEST_F(ModeTest, ModeZeroWithoutModeDoesNothing) {
    RecordingDrivers drivers;
    set_error_number(7);
    EXPECT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(gfx_state, nullptr);
    EXPECT_TRUE(driver_calls.empty());
    EXPECT_EQ(get_error_number(), 7);
}

// One init attempt: driver index, refresh rate, flags.
struct Attempt {
    int32_t driver;
    int32_t rate;
    int32_t flags;
    bool operator==(const Attempt& o) const { return driver == o.driver && rate == o.rate && flags == o.flags; }
};

std::vector<Attempt> attempts() {
    std::vector<Attempt> result;
    for (const DriverCall& call : driver_calls) {
        if (call.slot == "init") {
            result.push_back({call.driver, call.args[3], call.args[4]});
        }
    }
    return result;
}

// All three drivers refuse: the full sequence of attempts of each selection rule.
TEST_F(ModeTest, SelectionPassesWithAndWithoutVOREV) {
    const int32_t F = MODE_FULLSCREEN;
    struct Case {
        const char* env;
        std::vector<int32_t> pass_drivers[4];  // drivers tried in each pass, in order
        int32_t pass_flags[4];
        int32_t passes;
    };
    const Case cases[] = {
        // No VOREV: every driver with the given flags, then every driver with the bit toggled.
        {nullptr, {{0, 1, 2}, {0, 1, 2}}, {F, 0}, 2},
        // A name in any case: that driver, all, that driver, then all with the bit toggled once.
        {"gDi", {{1}, {0, 1, 2}, {1}, {0, 1, 2}}, {F, F, F, 0}, 4},
        // An unknown name: the name-filtered passes try nothing.
        {"Nope", {{}, {0, 1, 2}, {}, {0, 1, 2}}, {F, F, F, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(no VOREV)");
        set_env("VOREV", c.env);
        RecordingDrivers drivers({refusing("DirectX"), refusing("GDI"), refusing("OpenGL")});
        std::vector<Attempt> want;
        for (int32_t pass = 0; pass < c.passes; ++pass) {
            for (int32_t d : c.pass_drivers[pass]) {
                want.push_back({d, 75, c.pass_flags[pass]});
                want.push_back({d, 0, c.pass_flags[pass]});
            }
        }
        set_error_number(0);
        EXPECT_EQ(set_screen_size(640, 480, 16, 1, F, 75), 1);
        EXPECT_EQ(get_error_number(), 1);
        EXPECT_EQ(attempts(), want);
        // Every failed attempt is followed by that driver's exit.
        size_t exits = 0;
        for (size_t i = 0; i < driver_calls.size(); ++i) {
            if (driver_calls[i].slot == "init") {
                ASSERT_LT(i + 1, driver_calls.size());
                EXPECT_EQ(driver_calls[i + 1].slot, "exit");
                EXPECT_EQ(driver_calls[i + 1].driver, driver_calls[i].driver);
                ++exits;
            }
        }
        EXPECT_EQ(exits, want.size());
        // Nothing is left of the half-built mode.
        EXPECT_EQ(gfx_state, nullptr);
        EXPECT_EQ(console_hooks.key_string, nullptr);
        EXPECT_EQ(blit_table, nullptr);
    }
}

TEST_F(ModeTest, FullScreenRequestNamingGDIEndsInAWindowWhenDirectXFails) {
    set_env("VOREV", "GDI");
    RecordingDrivers drivers({refusing("DirectX"), gdi_like(), opengl_like()});
    ASSERT_EQ(set_screen_size(640, 480, 8, 1, MODE_FULLSCREEN, 0), 0);
    EXPECT_STREQ(gfx_state->driver->name, "GDI");
    EXPECT_EQ(gfx_state->mode_flags, 0u);
    const std::vector<Attempt> want = {
        {1, 0, 1}, {1, 0, 1},                                              // pass 4: GDI refuses full screen
        {0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 0, 1},  // pass 3: all
        {1, 0, 1}, {1, 0, 1},                                              // pass 2: GDI again
        {0, 0, 0}, {0, 0, 0}, {1, 0, 0},                                   // pass 1: windowed
    };
    EXPECT_EQ(attempts(), want);
}

TEST_F(ModeTest, SecondAttemptUsesRefreshRateZero) {
    RecordingDriverSetup picky;
    picky.accepts = [](int32_t, int32_t rate) { return rate == 0; };
    RecordingDrivers drivers({picky});
    ASSERT_EQ(set_screen_size(320, 200, 8, 1, 0, 85), 0);
    EXPECT_EQ(attempts(), (std::vector<Attempt>{{0, 85, 0}, {0, 0, 0}}));
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"init", "exit", "init", "lock", "unlock"}));
}

TEST_F(ModeTest, OldDriverStopsBeforeAnythingIsFreedOrANewDriverStarts) {
    // What each exit of the driver found: the mode number of a whole record, or 0.
    std::vector<int32_t> found;
    RecordingDriverSetup first;
    first.on_call = [&found](const DriverCall& call) {
        if (call.slot == "exit") {
            const bool whole = gfx_state && gfx_state->pages && gfx_state->pages[0] && blit_table;
            found.push_back(whole ? gfx_state->mode_number : 0);
        }
    };
    RecordingDrivers drivers({first});
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    driver_calls.clear();
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    const auto sequence = call_sequence();
    ASSERT_GE(sequence.size(), 2u);
    EXPECT_EQ(sequence[0], "exit");
    EXPECT_EQ(sequence[1], "init");
    driver_calls.clear();
    EXPECT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(call_sequence(), std::vector<std::string>{"exit"});
    EXPECT_EQ(found, (std::vector<int32_t>{13, 18}));
    EXPECT_EQ(gfx_state, nullptr);
    EXPECT_EQ(blit_table, nullptr);
    drivers.setups[0].on_call = nullptr;
}

TEST_F(ModeTest, HooksAreInstalledByAModeAndClearedByModeZero) {
    RecordingDrivers drivers;
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    EXPECT_EQ(console_hooks.key_string, gfx_key_string);
    EXPECT_EQ(console_hooks.wait_key, gfx_wait_key);
    EXPECT_EQ(console_hooks.key_hit, gfx_key_hit);
    EXPECT_EQ(console_hooks.clear_screen, gfx_clear_screen);
    EXPECT_EQ(console_hooks.set_color, gfx_set_color);
    EXPECT_EQ(console_hooks.set_cursor_pos, gfx_set_cursor_pos);
    EXPECT_EQ(console_hooks.set_text_size, gfx_set_text_size);
    EXPECT_EQ(console_hooks.get_cursor_col, gfx_get_cursor_col);
    EXPECT_EQ(console_hooks.get_cursor_row, gfx_get_cursor_row);
    EXPECT_EQ(console_hooks.get_cursor_pos, gfx_get_cursor_pos);
    EXPECT_EQ(console_hooks.get_text_size, gfx_get_text_size);
    EXPECT_EQ(console_hooks.print_text, gfx_print_text);
    EXPECT_EQ(console_hooks.read_line, gfx_read_line);
    EXPECT_EQ(console_hooks.is_key_down, gfx_is_key_down);
    EXPECT_EQ(console_hooks.get_mouse, gfx_get_mouse);
    EXPECT_EQ(console_hooks.set_mouse, gfx_set_mouse);
    set_screen_mode(0, 0, 0, 0, 0);
    const ConsoleHooks none{};
    EXPECT_EQ(std::memcmp(&console_hooks, &none, sizeof none), 0);
}

TEST_F(ModeTest, ResetLoadsTheDefaultPaletteThroughTheDriver) {
    RecordingDrivers drivers;
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    EXPECT_EQ(calls_of("set_palette").size(), 256u);
    driver_calls.clear();
    ASSERT_EQ(set_screen_size(640, 480, 32, 1, 0, 0), 0);
    EXPECT_TRUE(calls_of("set_palette").empty());
}

// graphics_exit is registered with the C library once per process, at the first successful mode
// set: a program that changes modes in a loop does not grow the table of exit handlers, and at
// exit the one registration leaves graphics.
void report_exits(const char* who) {
    size_t exits = 0;
    for (const DriverCall& call : driver_calls) {
        exits += call.slot == "exit";
    }
    std::fprintf(stderr, "%s exits=%d state=%s\n", who, static_cast<int>(exits), gfx_state ? "set" : "null");
    std::fflush(stderr);
}

TEST_F(ModeTest, ExitHandlerIsRegisteredOncePerProcess) {
    // A process of its own, whatever the tests before this one registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static RecordingDrivers* drivers = new RecordingDrivers();
            (void)drivers;
            // Exit handlers run newest first: A, then graphics_exit (registered by the first
            // mode set only), then B. Each mode set after the first stops a driver: 300 exits.
            register_exit_handler([] { report_exits("B"); });
            set_screen_mode(13, 0, 1, 0, 0);
            register_exit_handler([] { report_exits("A"); });
            for (int32_t i = 0; i < 300; ++i) {
                set_screen_mode(i % 2 ? 13 : 18, 0, 1, 0, 0);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "A exits=300 state=set\\s*B exits=301 state=null");
}

TEST_F(ModeTest, WindowTitleDefaultsToTheProgramNameAndKeepsAnEarlierTitle) {
    window_title = nullptr;
    RecordingDrivers drivers;
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    EXPECT_EQ(calls_of("init")[0].text, "test_modes");

    // While a mode is set the driver's caption follows.
    char hello[] = "Hello";
    set_window_title(wrap_cstring(hello, 0));
    ASSERT_EQ(calls_of("set_window_title").size(), 1u);
    EXPECT_EQ(calls_of("set_window_title")[0].text, "Hello");

    // A title set without a mode stays for the next mode; at most 127 characters are kept.
    set_screen_mode(0, 0, 0, 0, 0);
    std::string long_title(200, 'x');
    set_window_title(wrap_cstring(long_title.c_str(), 0));
    EXPECT_EQ(std::strlen(window_title), 127u);
    driver_calls.clear();
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    EXPECT_EQ(calls_of("init")[0].text, std::string(127, 'x'));

    // The current title, or a part of it, can be handed back: the bytes overlap the buffer.
    set_window_title(wrap_cstring("abcdef", 0));
    StringDesc tail{window_title + 2, 4, 0};
    set_window_title(&tail);
    EXPECT_STREQ(window_title, "cdef");
    StringDesc whole{window_title, 4, 0};
    set_window_title(&whole);
    EXPECT_STREQ(window_title, "cdef");

    // An empty title is an empty caption; the temporary went back to the pool.
    const int32_t in_use = temp_string_pool.in_use;
    set_window_title(wrap_cstring("", 0));
    EXPECT_STREQ(window_title, "");
    EXPECT_EQ(temp_string_pool.in_use, in_use);
    window_title = nullptr;
}

// Every allocation of a mode set failing in turn (the state record, the page table, each page,
// the row table and the other tables): the set gives error 4, the mode that ran before has
// ended, no mode is left half made and the console has its operations back; the next set works.
// (Whatever a failed set did not give back, the host build's leak check reports at exit.)
TEST(ModeSetOutOfMemory, GivesError4AndLeavesNoModeBehind) {
    QuietDriver quiet;
    struct Case {
        const char* what;
        int32_t mode;  // numbered, or 0 for a mode by size
        int32_t width, height, depth, pages;
    };
    const Case cases[] = {
        {"320 x 200 x 8, one page", 0, 320, 200, 8, 1},
        {"640 x 480 x 32, three pages", 0, 640, 480, 32, 3},
        {"mode 2, double scan", 2, 0, 0, 0, 2},
    };
    FailureTally tally;
    for (const Case& c : cases) {
        const auto set = [&c] {
            return c.mode ? set_screen_mode(c.mode, 0, c.pages, 0, 0)
                          : set_screen_size(c.width, c.height, c.depth, c.pages, 0, 0);
        };
        ASSERT_EQ(set_screen_size(64, 48, 16, 1, 0, 0), 0);  // the mode that runs before
        const int32_t runs = fail_each_allocation_in_turn(
            [&] {
                set_error_number(0);
                return set();
            },
            [&](int32_t failing, int32_t result) {
                const std::string what = std::string(c.what) + ", allocation " + std::to_string(failing) + " failing";
                if (failing == 0) {
                    tally.check(result == 0 && gfx_state != nullptr, what);
                    return;
                }
                tally.check(result == 4 && get_error_number() == 4, [&] {
                    return what + ": result " + std::to_string(result) + ", error " +
                           std::to_string(get_error_number());
                });
                tally.check(gfx_state == nullptr && console_hooks.key_hit == nullptr, what + ": a mode is left");
                tally.check(QuietDriver::stops == QuietDriver::starts, what + ": the previous driver still runs");
                tally.check(set() == 0 && gfx_state != nullptr, what + ": the next mode set fails");
                tally.check(set_screen_size(64, 48, 16, 1, 0, 0) == 0, what + ": no mode to run before the next");
            });
        EXPECT_GE(runs, 9 + c.pages) << c.what << ": fewer allocations failed than the mode has parts";
        ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    }
    EXPECT_TRUE(tally.none_failed());
}

TEST(ProgramName, IsTheFileNameWithoutDirectory) {
    char buffer[260];
    const char* name = get_program_name(buffer, sizeof buffer);
#ifdef _WIN32
    EXPECT_STREQ(name, "test_modes.exe");
#else
    EXPECT_STREQ(name, "test_modes");
#endif
}

}  // namespace
