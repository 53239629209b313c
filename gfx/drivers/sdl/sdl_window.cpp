// The window layer of the SDL drivers.
#include "gfx/drivers/sdl/sdl_window.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "gfx/drivers/keys.h"
#include "gfx/drivers/sdl/sdl_x11.h"
#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/palette.h"
#include "gfx/screen_info.h"
#include "gfx/state.h"
#include "runtime/platform.h"

SdlWindowState sdl_window_state;

SDL_mutex* sdl_update_lock = nullptr;
SDL_Thread* sdl_update_thread = nullptr;
int32_t sdl_cursor_visible = -1;
int32_t sdl_mouse_buttons = 0;
int32_t sdl_mouse_wheel = 0;

namespace {

// A semaphore that the update thread posts once its set-up has succeeded or failed.
SDL_sem* start_signal = nullptr;

// What the pump saw of the key ring (window_policy.h).
PumpState pump_state;

// Set by an update thread that a broken display connection ended; the next holder of the lock
// ends the display side (sdl_window_lock).
SDL_atomic_t display_gone_pending;

// The codes of a text event that did not fit the key ring while the program reads it: they go
// to the ring, one at a time as room appears, before the pump takes another event.
int32_t held_codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
int32_t held_code_count = 0;
int32_t held_code_next = 0;

// Events in SDL's queue beyond which the window system's events are left where they are (with
// the X server) until the layer has taken some: SDL's queue has a fixed size and drops events
// that do not fit.
constexpr int32_t SDL_QUEUE_BACKLOG = 8192;

// The owner is set once video has started and stays until the next start; it is stored before
// any other thread can ask (the update thread reports its start only afterwards).
bool on_owner_thread() {
    return sdl_window_state.owner != 0 && SDL_ThreadID() == sdl_window_state.owner;
}

// SDL's back ends that show nothing: used only when the user names one in SDL_VIDEODRIVER, never
// as SDL's fallback when no display can be reached.
bool is_offscreen_driver(const char* name) {
    static const char* const offscreen[] = {"offscreen", "dummy", "evdev"};
    for (const char* candidate : offscreen) {
        if (strcasecmp(name, candidate) == 0) {
            return true;
        }
    }
    return false;
}

// Whether SDL_VIDEODRIVER (a name, or a list separated by commas) names this back end.
bool named_by_user(const char* name) {
    const char* list = SDL_getenv("SDL_VIDEODRIVER");
    const size_t length = std::strlen(name);
    while (list && *list) {
        const char* end = std::strchr(list, ',');
        const size_t item = end ? static_cast<size_t>(end - list) : std::strlen(list);
        if (item == length && strncasecmp(list, name, length) == 0) {
            return true;
        }
        list = end ? end + 1 : nullptr;
    }
    return false;
}

// SDL's back ends that have no window surfaces of their own: SDL draws a surface there through
// an OpenGL texture of a renderer.
bool lacks_own_surfaces(const char* name) {
    return strcasecmp(name, "wayland") == 0;
}

// SDL's default handlers would turn Ctrl+C in the terminal into an event nobody reads; the
// program keeps the platform's own handling. A window surface is the display's own image in the
// display's format, not an OpenGL texture: the framebuffer driver converts into it directly and
// needs no OpenGL of its own, except on a back end that has no such images. Video is started
// once per driver start.
bool start_video() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Window frames drawn by the client (libdecor) under a Wayland compositor: SDL's use of them
    // crashes when a window goes while the compositor's answer about it is on its way, as each
    // full-screen toggle of the framebuffer driver does. The compositor's own frames, or none.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    // After a lost display SDL's video stays tied to the broken connection: no more starts.
    if (sdl_x11_display_lost() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (is_offscreen_driver(driver) && !named_by_user(driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
        return false;
    }
    if (lacks_own_surfaces(driver)) {
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    sdl_x11_video_started();
    SdlWindowState& w = sdl_window_state;
    w.video_started = -1;
    w.owner = SDL_ThreadID();
    w.cursor_shown_before = SDL_ShowCursor(SDL_QUERY);
    w.mode_count = 0;
    const int32_t listed = SDL_GetNumDisplayModes(0);
    for (int32_t i = 0; i < listed && w.mode_count < SDL_MODE_LIST_CAPACITY; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) {
            w.modes[w.mode_count++] = {mode.w, mode.h, sdl_format_bits(mode.format)};
        }
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        w.desktop = {desktop.w, desktop.h, sdl_format_bits(desktop.format)};
        w.desktop_refresh_rate = desktop.refresh_rate > 0 ? desktop.refresh_rate : 0;
    } else {
        w.desktop = {0, 0, 0};
        w.desktop_refresh_rate = 0;
    }
    return true;
}

void stop_video() {
    SdlWindowState& w = sdl_window_state;
    if (sdl_x11_display_lost()) {
        // Nothing goes to a broken connection: SDL's windows and video are left as they are.
        w.window = nullptr;
        w.video_started = 0;
        return;
    }
    if (w.window) {
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
    if (w.video_started) {
        // The pointer's visibility is SDL's, not the window's: when video outlives the driver
        // (the program runs SDL's video of its own too), a hidden pointer would stay hidden.
        if (SDL_ShowCursor(SDL_QUERY) != w.cursor_shown_before) {
            SDL_ShowCursor(w.cursor_shown_before);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        w.video_started = 0;
        // With no part of SDL left running, its process-wide state goes too (the session-bus
        // connection that video opened among it); the next start makes it anew.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    }
}

void mark_all_rows_dirty() {
    if (gfx_state && gfx_state->dirty_lines && sdl_window_state.height > 0) {
        mem_fill(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(sdl_window_state.height));
    }
}

// The window gained or lost the keyboard: no key stays down and no button stays pressed across
// the change, and the picture is drawn anew.
void set_active(int32_t active) {
    sdl_window_state.is_active = active;
    if (gfx_state && gfx_state->key_states) {
        mem_fill(gfx_state->key_states, 0, 128);
    }
    sdl_mouse_buttons = 0;
    mark_all_rows_dirty();
}

void apply_cursor(int32_t show) {
    if (sdl_window_state.video_started && !sdl_x11_display_lost()) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

void apply_warp(int32_t x, int32_t y) {
    SdlWindowState& w = sdl_window_state;
    if (w.window && !sdl_x11_display_lost()) {
        SDL_WarpMouseInWindow(w.window, x, y);
    }
    w.mouse_x = x;
    w.mouse_y = y;
    w.mouse_inside = -1;
}

// Requests that other threads staged while the owner was busy.
void apply_pending_requests() {
    SdlWindowState& w = sdl_window_state;
    if (w.is_caption_changed) {
        if (w.window) {
            SDL_SetWindowTitle(w.window, w.caption);
        }
        w.is_caption_changed = 0;
    }
    if (w.pending_warp_x >= 0) {
        apply_warp(w.pending_warp_x, w.pending_warp_y);
        w.pending_warp_x = -1;
    }
    if (w.pending_cursor >= 0) {
        apply_cursor(w.pending_cursor);
        w.pending_cursor = -1;
    }
}

bool event_is_ours(uint32_t window_id) {
    return sdl_window_state.window && window_id == SDL_GetWindowID(sdl_window_state.window);
}

void handle_window_event(const SDL_WindowEvent& event) {
    SdlWindowState& w = sdl_window_state;
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            set_active(-1);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            set_active(0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            post_key(KEY_CLOSE);  // the window stays; the program sees the key
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (w.paint) {
                w.paint();
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (w.is_active && !w.fullscreen) {
                sdl_toggle_fullscreen();
            }
            break;
        case SDL_WINDOWEVENT_ENTER:
            w.mouse_inside = -1;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            w.mouse_inside = 0;
            break;
        default:
            break;
    }
}

void handle_key_down(const SDL_KeyboardEvent& event) {
    if (!sdl_window_state.is_active) {
        return;
    }
    const uint16_t modifiers = event.keysym.mod;
    const bool alt = (modifiers & KMOD_ALT) && !(modifiers & KMOD_CTRL);
    if (alt) {
        if ((event.keysym.scancode == SDL_SCANCODE_RETURN || event.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
            !event.repeat) {
            sdl_toggle_fullscreen();
        }
        return;  // no system key (Alt+F4 included) does anything else
    }
    const int32_t code = sdl_key_code(event.keysym.scancode, event.keysym.sym, modifiers);
    if (code != 0) {
        post_key(code);
    }
}

// Posts the held codes of a text event while the ring has room, or while the program does not
// read it; true when none is left.
bool post_held_codes() {
    while (held_code_next < held_code_count) {
        if (pump_state.keys_are_read && key_ring_full()) {
            return false;
        }
        post_key(held_codes[held_code_next++]);
    }
    held_code_count = 0;
    held_code_next = 0;
    return true;
}

void handle_text(const SDL_TextInputEvent& event) {
    if (!sdl_window_state.is_active || (SDL_GetModState() & KMOD_LALT)) {
        return;
    }
    held_code_count = sdl_text_codes(event.text, held_codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    held_code_next = 0;
    post_held_codes();
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event_is_ours(event.window.windowID)) {
                handle_window_event(event.window);
            }
            break;
        case SDL_KEYDOWN:
            handle_key_down(event.key);
            break;
        case SDL_TEXTINPUT:
            handle_text(event.text);
            break;
        case SDL_MOUSEMOTION:
            sdl_window_state.mouse_x = event.motion.x;
            sdl_window_state.mouse_y = event.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int32_t bit = 0;
            if (event.button.button == SDL_BUTTON_LEFT) {
                bit = 1;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                bit = 2;
            } else if (event.button.button == SDL_BUTTON_MIDDLE) {
                bit = 4;
            }
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                sdl_mouse_buttons |= bit;
            } else {
                sdl_mouse_buttons &= ~bit;
            }
            break;
        }
        case SDL_MOUSEWHEEL:
            // One step per event, whatever the distance; away from the user counts up.
            if (event.wheel.y != 0) {
                const int32_t y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                sdl_mouse_wheel += y > 0 ? 1 : -1;
            }
            break;
        default:
            break;  // SDL_QUIT among them: closing is a key, not an end
    }
}

// The update thread's frames, until the layer stops it or the display connection breaks.
// Every frame reads the window system's events into SDL's queue outside the lock: however many
// a flood brings, the program is not kept waiting while they are read.
void run_frames(volatile bool* locked) {
    SdlWindowState& w = sdl_window_state;
    while (SDL_AtomicGet(&w.is_running)) {
        sdl_read_display();
        sdl_window_lock();
        *locked = true;
        const uint32_t locked_at = SDL_GetTicks();
        sdl_take_events();
        w.frame();
        pump_lock_held(&pump_state, SDL_GetTicks() - locked_at);
        *locked = false;
        sdl_window_unlock();
        SDL_Delay(SDL_UPDATE_FRAME_MS);
    }
}

int update_thread_entry(void*) {
    SdlWindowState& w = sdl_window_state;
    volatile bool started = false;
    volatile bool locked = false;
    const bool display_kept = sdl_x11_guard([&] {
        if (!start_video() || !(w.window_init() == 0)) {
            w.window_exit();
            stop_video();
            return;
        }
        started = true;
        SDL_SemPost(start_signal);
        run_frames(&locked);
        // The window goes under the lock: the program reads the layer's state under it.
        sdl_window_lock();
        locked = true;
        w.window_exit();
        stop_video();
        locked = false;
        sdl_window_unlock();
    });
    if (!started) {
        // Set-up failed, or the display broke during it.
        w.start_failed = -1;
        SDL_SemPost(start_signal);
        return 0;
    }
    if (!display_kept) {
        // The display connection broke under one of the calls: nothing more goes to it, and the
        // thread ends. It may still hold what Xlib held when the break took it out, so it takes
        // no lock of ours again; the program thread, at its next access, tells the program and
        // lets go of the window (sdl_window_lock).
        SDL_AtomicSet(&display_gone_pending, -1);
        if (locked) {
            sdl_window_unlock();
        }
    }
    return 0;
}

// The virtual keys of SDL's scancodes, for the keys that have one.
struct ScancodeVirtualKey {
    SDL_Scancode scancode;
    uint8_t virtual_key;
};
constexpr ScancodeVirtualKey scancode_virtual_keys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_F11, VK_F11},
    {SDL_SCANCODE_F12, VK_F12},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
};

// The keypad: (scancode, key with Num Lock on, key with it off).
struct KeypadKey {
    SDL_Scancode scancode;
    uint8_t digit;
    uint8_t navigation;
};
constexpr KeypadKey keypad_keys[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT}, {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN},   {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT},   {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME},   {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR},  {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

}  // namespace

uint32_t sdl_virtual_key(SDL_Scancode scancode, bool num_lock) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return 'A' + (scancode - SDL_SCANCODE_A);
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return '1' + (scancode - SDL_SCANCODE_1);
    }
    if (scancode == SDL_SCANCODE_0) {
        return '0';
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    }
    for (const KeypadKey& key : keypad_keys) {
        if (key.scancode == scancode) {
            return num_lock ? key.digit : key.navigation;
        }
    }
    for (const ScancodeVirtualKey& key : scancode_virtual_keys) {
        if (key.scancode == scancode) {
            return key.virtual_key;
        }
    }
    return 0;
}

int32_t sdl_key_code(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers) {
    if ((modifiers & KMOD_ALT) && !(modifiers & KMOD_CTRL)) {
        return 0;
    }
    const uint32_t virtual_key = sdl_virtual_key(scancode, (modifiers & KMOD_NUM) != 0);
    if (virtual_key == VK_F10) {
        return 0;  // a system key
    }
    const int32_t extended = extended_key_code(virtual_key);
    if (extended != 0) {
        return extended;
    }
    switch (virtual_key) {
        case VK_RETURN:
            return 13;
        case VK_ESCAPE:
            return 27;
        case VK_BACK:
            return 8;
        case VK_TAB:
            return 9;
        default:
            break;
    }
    // Ctrl with a letter of the layout gives its control character; no text follows it.
    if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && keycode >= SDLK_a && keycode <= SDLK_z) {
        return static_cast<int32_t>(keycode - SDLK_a) + 1;
    }
    return 0;
}

int32_t sdl_text_codes(const char* text, int32_t* codes, int32_t capacity) {
    int32_t count = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p && count < capacity) {
        uint32_t c = *p;
        int32_t extra = 0;
        if (c >= 0xF0) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool whole = true;
        for (int32_t i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            c = c << 6 | (*p & 0x3F);
            ++p;
        }
        // Characters the single-byte key codes can carry; the rest have no code.
        if (whole && c >= 1 && c <= 255) {
            codes[count++] = static_cast<int32_t>(c);
        }
    }
    return count;
}

int32_t sdl_format_bits(uint32_t format) {
    if (SDL_BYTESPERPIXEL(format) == 4) {
        return 32;
    }
    if (format == SDL_PIXELFORMAT_RGB555 || format == SDL_PIXELFORMAT_BGR555) {
        return 15;
    }
    return SDL_BITSPERPIXEL(format);
}

int32_t sdl_window_layer_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                              int32_t flags) {
    SdlWindowState& w = sdl_window_state;
    copy_caption(w.caption, title);
    w.is_caption_changed = 0;
    w.width = width;
    w.height = height;
    w.depth = depth;
    w.refresh_rate = refresh_rate;
    w.fullscreen = (flags & MODE_FULLSCREEN) ? -1 : 0;
    w.pending_warp_x = -1;
    w.pending_cursor = -1;
    sdl_cursor_visible = -1;
    sdl_mouse_wheel = 0;
    sdl_mouse_buttons = 0;
    pump_reset(&pump_state, SDL_GetTicks());
    held_code_count = 0;
    held_code_next = 0;
    SDL_AtomicSet(&display_gone_pending, 0);
    SDL_AtomicSet(&w.is_running, -1);

    if (!w.frame) {
        return start_video() ? 0 : -1;  // OpenGL: the program thread owns video and the window
    }
    sdl_update_lock = SDL_CreateMutex();
    start_signal = SDL_CreateSemaphore(0);
    if (!sdl_update_lock || !start_signal) {
        return -1;
    }
    sdl_update_thread = SDL_CreateThread(update_thread_entry, "display update", nullptr);
    if (!sdl_update_thread) {
        return -1;
    }
    SDL_SemWait(start_signal);
    return w.start_failed ? -1 : 0;
}

void sdl_window_layer_exit() {
    SdlWindowState& w = sdl_window_state;
    if (!SDL_AtomicGet(&w.is_running)) {
        return;
    }
    SDL_AtomicSet(&w.is_running, 0);
    if (sdl_update_thread) {
        SDL_WaitThread(sdl_update_thread, nullptr);  // it finishes its frame and cleans up
        sdl_update_thread = nullptr;
        if (SDL_AtomicGet(&display_gone_pending)) {
            SDL_AtomicSet(&display_gone_pending, 0);
            w.window_exit();  // the display broke unnoticed by the program: let go without a call
            stop_video();
        }
    } else if (!sdl_x11_guard([] { stop_video(); })) {
        stop_video();  // the display broke under it: what is left is let go without a call
    }
    if (start_signal) {
        SDL_DestroySemaphore(start_signal);
        start_signal = nullptr;
    }
    if (sdl_update_lock) {
        SDL_DestroyMutex(sdl_update_lock);
        sdl_update_lock = nullptr;
    }
}

void sdl_window_lock() {
    SDL_LockMutex(sdl_update_lock);
    if (SDL_AtomicGet(&display_gone_pending)) {
        SDL_AtomicSet(&display_gone_pending, 0);
        sdl_display_gone();
        sdl_window_state.window_exit();  // lets go of the window without a call
        stop_video();
    }
}

void sdl_window_unlock() {
    SDL_UnlockMutex(sdl_update_lock);
}

void sdl_window_set_palette(int32_t index, int32_t red, int32_t green, int32_t blue) {
    SDL_Color& entry = sdl_window_state.palette_entries[index & 0xFF];
    entry.r = static_cast<uint8_t>(red);
    entry.g = static_cast<uint8_t>(green);
    entry.b = static_cast<uint8_t>(blue);
    entry.a = 0xFF;
    sdl_window_state.is_palette_changed = -1;
}

int32_t sdl_window_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    SdlWindowState& w = sdl_window_state;
    if (!w.is_active) {
        return -1;
    }
    int32_t px = w.mouse_x;
    int32_t py = w.mouse_y;
    if (w.fullscreen) {
        px = px < 0 ? 0 : (px > w.width - 1 ? w.width - 1 : px);
        py = py < 0 ? 0 : (py > w.height - 1 ? w.height - 1 : py);
    } else if (!w.mouse_inside || px < 0 || px >= w.width || py < 0 || py >= w.height) {
        sdl_mouse_buttons = 0;
        return -1;
    }
    *x = px;
    *y = py;
    *wheel = sdl_mouse_wheel;
    *buttons = sdl_mouse_buttons;
    return 0;
}

void sdl_window_set_mouse(int32_t x, int32_t y, int32_t cursor) {
    SdlWindowState& w = sdl_window_state;
    const bool owner = on_owner_thread();
    if (x >= 0) {
        const int32_t tx = x < w.width - 1 ? x : w.width - 1;
        const int32_t ty = y < 0 ? 0 : (y > w.height - 1 ? w.height - 1 : y);
        if (owner) {
            apply_warp(tx, ty);
        } else {
            w.pending_warp_x = tx;
            w.pending_warp_y = ty;
        }
    }
    // Only a change of visibility is handed on, as on a system that counts show and hide calls.
    int32_t show = -1;
    if (cursor == 0 && sdl_cursor_visible) {
        show = 0;
        sdl_cursor_visible = 0;
    } else if (cursor > 0 && !sdl_cursor_visible) {
        show = 1;
        sdl_cursor_visible = -1;
    }
    if (show >= 0) {
        if (owner) {
            apply_cursor(show);
        } else {
            w.pending_cursor = show;
        }
    }
}

void sdl_window_set_title(const char* title) {
    SdlWindowState& w = sdl_window_state;
    if (on_owner_thread()) {
        copy_caption(w.caption, title);
        if (w.window) {
            sdl_x11_guard([&] { SDL_SetWindowTitle(w.window, w.caption); });
        }
        return;
    }
    // The update thread may be making the window anew at this moment (a full-screen toggle) with
    // the caption: the new one is stored under the lock, and the update thread sets it on
    // whichever window is current. Called outside the access bracket, so the lock is taken here.
    sdl_window_lock();
    copy_caption(w.caption, title);
    w.is_caption_changed = -1;
    sdl_window_unlock();
}

namespace {

// Brackets a read of what start_video found about the display: with a driver running, under its
// lock; without one, video starts on the calling thread just long enough for the read. False
// when video cannot start (no display): there is nothing to read and nothing to end.
bool begin_display_read(bool* running) {
    *running = SDL_AtomicGet(&sdl_window_state.is_running) != 0;
    if (!*running) {
        return start_video();
    }
    if (sdl_update_lock) {
        sdl_window_lock();
    }
    return true;
}

void end_display_read(bool running) {
    if (!running) {
        stop_video();
    } else if (sdl_update_lock) {
        sdl_window_unlock();
    }
}

}  // namespace

int32_t* sdl_fetch_modes(int32_t depth, int32_t* count) {
    SdlWindowState& w = sdl_window_state;
    *count = 0;
    bool running = false;
    if (!begin_display_read(&running)) {
        return nullptr;
    }
    int32_t* list = nullptr;
    for (int32_t i = 0; i < w.mode_count; ++i) {
        if (w.modes[i].bits != depth) {
            continue;
        }
        void* grown = std::realloc(list, (static_cast<size_t>(*count) + 1) * sizeof *list);
        if (!grown) {
            break;  // out of memory: the sizes found so far
        }
        list = static_cast<int32_t*>(grown);
        list[*count] = w.modes[i].width << 16 | w.modes[i].height;
        ++*count;
    }
    end_display_read(running);
    return list;
}

void get_desktop_info(int32_t* width, int32_t* height, int32_t* bits_per_pixel, int32_t* refresh_rate) {
    SdlWindowState& w = sdl_window_state;
    *width = 0;
    *height = 0;
    *bits_per_pixel = 0;
    *refresh_rate = 0;
    bool running = false;
    if (!begin_display_read(&running)) {
        return;  // no display: no desktop to describe
    }
    *width = w.desktop.width;
    *height = w.desktop.height;
    *bits_per_pixel = w.desktop.bits;
    *refresh_rate = w.desktop_refresh_rate;
    end_display_read(running);
}

void sdl_read_display() {
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) < SDL_QUEUE_BACKLOG) {
        SDL_PumpEvents();
    }
}

void sdl_take_events() {
    apply_pending_requests();
    pump_begin(&pump_state, SDL_GetTicks());
    SDL_Event event;
    while (post_held_codes() && pump_may_take(&pump_state) &&
           SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        handle_event(event);
    }
    pump_end(&pump_state);
}

void sdl_pump_events() {
    sdl_read_display();
    sdl_take_events();
}

void sdl_display_gone() {
    SdlWindowState& w = sdl_window_state;
    post_key(KEY_CLOSE);
    w.is_active = 0;
    if (gfx_state && gfx_state->key_states) {
        mem_fill(gfx_state->key_states, 0, 128);
    }
    sdl_mouse_buttons = 0;
}

void sdl_read_key_states(int8_t* key_states) {
    int32_t listed = 0;
    const uint8_t* scancodes = SDL_GetKeyboardState(&listed);
    const bool num_lock = (SDL_GetModState() & KMOD_NUM) != 0;
    uint8_t keyboard[256];
    std::memset(keyboard, 0, sizeof keyboard);
    for (int32_t i = 0; i < listed; ++i) {
        if (scancodes[i]) {
            const uint32_t virtual_key = sdl_virtual_key(static_cast<SDL_Scancode>(i), num_lock);
            if (virtual_key != 0 && virtual_key < 256) {
                keyboard[virtual_key] = 0x80;
            }
        }
    }
    key_states_from_keyboard(keyboard, key_states);
}

void sdl_toggle_fullscreen() {
    SdlWindowState& w = sdl_window_state;
    w.window_exit();
    w.fullscreen = ~w.fullscreen;
    if (w.window_init() != 0) {
        w.window_exit();
        w.fullscreen = ~w.fullscreen;
        w.window_init();
    }
    // The new window takes the palette the layer keeps (palette_entries, as set_palette last
    // gave it); the mode's driver record is not read here, for the mode set may still be storing
    // it while this thread runs.
    w.is_palette_changed = -1;
    mark_all_rows_dirty();
    w.is_active = -1;
}

int32_t sdl_place_window(bool exact_height) {
    SdlWindowState& w = sdl_window_state;
    SDL_Window* window = w.window;
    sdl_x11_watch_window(window);
    // A window that is shown stays shown: hidden, a window manager would take its frame away
    // while the window is moved, and a compositor would show it again without its contents.
    if (w.fullscreen) {
        SDL_DisplayMode mode;
        SDL_Rect bounds;
        if (!sdl_find_display_mode(w.width, w.height, exact_height, &mode) || SDL_GetDisplayBounds(0, &bounds) != 0) {
            return -1;
        }
        // The window covers the display itself too, for a window system without a window manager
        // that would do it.
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, mode.w, mode.h);
        if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            return -1;
        }
    } else {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, w.width, w.height);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    sdl_present_window();
    return 0;
}

void sdl_present_window() {
    SDL_Window* window = sdl_window_state.window;
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    sdl_window_state.is_active = -1;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    sdl_window_state.mouse_x = x;
    sdl_window_state.mouse_y = y;
    sdl_window_state.mouse_inside = SDL_GetMouseFocus() == window ? -1 : 0;
}

void sdl_store_refresh_rate() {
    SDL_DisplayMode mode;
    int32_t rate = 0;
    if (sdl_window_state.window && SDL_GetWindowDisplayMode(sdl_window_state.window, &mode) == 0) {
        rate = mode.refresh_rate;
    }
    if (gfx_state) {
        store_refresh_rate(gfx_state, rate > 1 ? rate : 0);
    }
}

bool sdl_find_display_mode(int32_t width, int32_t height, bool exact_height, SDL_DisplayMode* mode) {
    bool found = false;
    const int32_t listed = SDL_GetNumDisplayModes(0);
    for (int32_t i = 0; i < listed; ++i) {
        SDL_DisplayMode candidate;
        if (SDL_GetDisplayMode(0, i, &candidate) != 0 || candidate.w != width || candidate.h < height) {
            continue;
        }
        if (exact_height && candidate.h != height) {
            continue;
        }
        if (!found || candidate.h < mode->h) {
            *mode = candidate;
            found = true;
        }
    }
    return found;
}
