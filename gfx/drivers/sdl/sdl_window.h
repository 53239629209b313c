// The window layer of the SDL drivers: one window record, the start and stop of the framebuffer
// driver's update thread, the lock behind the drivers' lock slots, palette staging, the event pump
// (keys into the key ring, the close box, Alt+Enter, the mouse), key states by scancode, the
// mouse pointer, the caption and the switch between window and full screen.
//
// Thread ownership: SDL wants its video subsystem, its windows and its event pump on one thread.
// The thread that owns them here is the one that starts video for a driver: the update thread of
// the framebuffer driver, or the program thread for OpenGL. Calls made on another thread (the
// program thread's title, pointer and mouse requests while an update thread runs) only stage a
// request under the lock, and the owner carries it out at its next pump.
//
// The pump, the caption and the pointer follow the rules of the Windows window layer
// (window_policy.h): a bounded share of the event queue per pump, keys left queued behind a full
// key ring, a caption of the layer's own that every new window takes, and the pointer left as
// visible as the mode found it.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "gfx/blit/blit.h"
#include "gfx/drivers/window_policy.h"

constexpr int32_t SDL_UPDATE_FRAME_MS = 10;  // pause of the update thread between frames
constexpr int32_t SDL_MODE_LIST_CAPACITY = 128;

// A display mode as the layer lists it: size and bits per pixel of the format (32 for formats
// of four bytes per pixel, 15 for 5-5-5).
struct SdlModeEntry {
    int32_t width;
    int32_t height;
    int32_t bits;
};

// One record for whichever SDL driver is running; every driver's init clears it first.
struct SdlWindowState {
    SDL_Window* window;
    SDL_threadID owner;  // the thread that started video and pumps the window's events
    SDL_Color palette_entries[256];
    Blitter blitter;             // chosen by the framebuffer driver's window set-up
    SDL_atomic_t is_running;     // non-zero from the layer's init until its exit
    int32_t is_palette_changed;  // -1 after set_palette until the driver applies it
    int32_t is_active;           // non-zero while the window has the keyboard focus
    int32_t width;               // client width
    int32_t height;              // client height = display rows
    int32_t depth;               // 8, 16 or 32
    int32_t fullscreen;          // -1 full screen, 0 window
    int32_t refresh_rate;        // init's request; 0 = the platform's choice
    // The caption, the layer's own copy: the owner makes every window with it (a full-screen
    // toggle makes a new one) and reads it only under the lock while an update thread runs.
    char caption[WINDOW_CAPTION_SIZE];
    int32_t is_caption_changed;   // -1 when another thread has set a caption for the owner to show
    int32_t cursor_shown_before;  // SDL's pointer visibility when video started, restored at its end
    int32_t video_started;        // the owner has started SDL's video subsystem
    int32_t start_failed;         // the update thread's set-up failed
    // The display modes and the desktop's mode found when video started, for fetch_modes and
    // get_desktop_info from any thread.
    SdlModeEntry modes[SDL_MODE_LIST_CAPACITY];
    int32_t mode_count;
    SdlModeEntry desktop;
    int32_t desktop_refresh_rate;
    // Requests staged by other threads, carried out by the owner at its next pump.
    int32_t pending_warp_x;  // -1: no move
    int32_t pending_warp_y;
    int32_t pending_cursor;  // -1 none, 0 hide, 1 show
    // The pointer as the owner last saw it, in window pixels.
    int32_t mouse_x;
    int32_t mouse_y;
    int32_t mouse_inside;
    // The driver's own routines.
    int32_t (*window_init)();  // set the window up in the current mode: 0 on success
    void (*window_exit)();     // undo window_init, also after a partial set-up
    void (*paint)();           // the window's contents were lost
    void (*frame)();           // one frame of the update thread; null: no update thread (OpenGL)
};

extern SdlWindowState sdl_window_state;

// Process-wide, not cleared by a driver's init.
extern SDL_mutex* sdl_update_lock;  // exists only while an update thread runs
extern SDL_Thread* sdl_update_thread;
extern int32_t sdl_cursor_visible;  // -1 shown, 0 hidden
extern int32_t sdl_mouse_buttons;   // bit 0 left, bit 1 right, bit 2 middle
extern int32_t sdl_mouse_wheel;

// Starts the layer: stores the geometry, then either starts video on the calling thread (no
// frame routine: OpenGL) or starts the update thread, which starts video, creates the window
// through window_init and reports back. 0 when ready, -1 on failure.
int32_t sdl_window_layer_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                              int32_t flags);
// Stops the update thread (joined) or, without one, destroys the window and stops video. A second
// call does nothing.
void sdl_window_layer_exit();

void sdl_window_lock();
void sdl_window_unlock();
void sdl_window_set_palette(int32_t index, int32_t red, int32_t green, int32_t blue);
int32_t sdl_window_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
void sdl_window_set_mouse(int32_t x, int32_t y, int32_t cursor);
void sdl_window_set_title(const char* title);
// Lists the display sizes at this depth (entries (width << 16) | height, a heap array), from the
// running driver's list or, without one, from a short start of video on the calling thread.
int32_t* sdl_fetch_modes(int32_t depth, int32_t* count);
// get_desktop_info (gfx/screen_info.h) of the native build lives in this layer too: the desktop's
// size, bits per pixel and refresh rate as SDL reports them, read the same way as the mode list.

// Owner thread only.
// Reads the window system's events into SDL's queue (SDL's key states change then), unless SDL's
// queue already holds a large backlog: those events wait with the window system. Needs no lock.
void sdl_read_display();
// Carries out staged requests, then takes up to PUMP_MESSAGE_LIMIT events from SDL's queue (none
// while the key ring is full and the program reads it: keys wait in the queue, as in
// pump_messages of the Windows layer; a text event of several characters that fills the ring
// keeps its other codes until there is room). Under the lock while an update thread runs.
void sdl_take_events();
// Both, for the OpenGL driver, which owns the window on the program thread.
void sdl_pump_events();
// The display connection broke: the program receives the close request (KEY_CLOSE), the window
// counts as inactive, and no key or button stays down. The caller then ends the display side.
void sdl_display_gone();
void sdl_read_key_states(int8_t* key_states);
void sdl_toggle_fullscreen();
// Places the window for the current mode and shows it: full screen in a display mode of the
// mode's width and exactly its height (exact_height) or the lowest height not below it, or a
// window of the mode's size centred on the display. A new window is placed before it is first
// shown, so that it lands where asked with or without a window manager; a shown one (the OpenGL
// driver's, across a full-screen toggle) is never hidden. -1 when full screen finds no mode.
int32_t sdl_place_window(bool exact_height);
// Shows the window, raises it and gives it the keyboard focus; marks it active.
void sdl_present_window();
// Stores the display's refresh rate in GfxState refresh_rate (0 when the platform gives none).
void sdl_store_refresh_rate();
// A display mode of exactly `width` and, with exact_height, exactly `height`, otherwise the
// lowest listed height not below it. False when the display lists none.
bool sdl_find_display_mode(int32_t width, int32_t height, bool exact_height, SDL_DisplayMode* mode);

// Key translation (pure, usable from tests).
// The virtual key of an SDL scancode; the keypad gives digits with Num Lock on and the
// navigation keys with it off, as a PC keyboard does. 0 for keys without one.
uint32_t sdl_virtual_key(SDL_Scancode scancode, bool num_lock);
// The key code a key press posts: extended keys, and the control characters that produce no
// text (Enter 13, Escape 27, Backspace 8, Tab 9, Ctrl+letter 1..26); 0 when the key posts
// nothing itself (characters come with the text that follows it). System keys post nothing, as
// on Windows, where they reach a window as system keys: any key with Alt held (and not Ctrl,
// which makes AltGr), and F10 with any modifiers (the menu key there).
int32_t sdl_key_code(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers);
// Decodes text of one key press (UTF-8) into key codes: one per character 1..255, nothing for
// characters beyond. Returns the number of codes stored (at most `capacity`).
int32_t sdl_text_codes(const char* text, int32_t* codes, int32_t capacity);
// The bits per pixel of a pixel format as the drivers count them: 32 for four bytes per pixel,
// 15 for 5-5-5, else the format's own bits.
int32_t sdl_format_bits(uint32_t format);
