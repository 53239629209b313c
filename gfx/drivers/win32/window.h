// The window layer shared by the Windows display drivers: one window record, the window class
// and procedure, the start and stop of a driver's update thread, the lock behind the drivers'
// lock slots, palette staging, the mouse pointer, the caption, the switch between window and full
// screen, and the desktop's mode. Retrace pacing by the clock (pacing.h) is shared with the
// drivers of other platforms.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gfx/blit/blit.h"
#include "gfx/drivers/pacing.h"
#include "gfx/drivers/window_policy.h"

constexpr int32_t WINDOW_CLASS_NAME_SIZE = 140;
constexpr char WINDOW_CLASS_PREFIX[] = "qzgfxclass_";
constexpr char CURSOR_MESSAGE_NAME[] = "QZ mouse cursor";
constexpr char PROGRAM_ICON_NAME[] = "QZ_PROGRAM_ICON";
constexpr int32_t UPDATE_THREAD_FRAME_MS = 10;  // pause of an update thread between frames
constexpr BYTE PALETTE_ENTRY_FLAGS = PC_NOCOLLAPSE;

// One record for whichever driver is running; every driver's init clears it first.
struct WindowState {
    int32_t os_version;  // major << 8 | minor
    HINSTANCE instance;
    WNDCLASSA window_class;
    HWND window;
    PALETTEENTRY palette_entries[256];
    Blitter blitter;             // null: the framebuffer is shown without conversion
    int32_t is_running;          // -1 from window_layer_init until window_layer_exit
    int32_t is_palette_changed;  // -1 after window_set_palette until the driver applies it
    int32_t is_active;           // non-zero while the window belongs to the active application
    int32_t width;               // client width
    int32_t height;              // client height = display rows
    int32_t depth;               // 8, 16 or 32
    int32_t fullscreen;          // -1 full screen, 0 window
    int32_t refresh_rate;        // 0 = the platform's choice
    const char* title;
    char class_name[WINDOW_CLASS_NAME_SIZE];
    // The driver's own routines.
    int32_t (*window_init)();                   // create the window and display objects: 0 on success
    void (*window_exit)();                      // destroy what window_init made, also after a partial set-up
    void (*paint)();                            // WM_PAINT
    void (*update_thread)(HANDLE start_event);  // null: no update thread (OpenGL)
};

extern WindowState window_state;

// Process-wide, not cleared by a driver's init.
extern CRITICAL_SECTION update_lock;  // initialised only while an update thread runs
extern HANDLE update_thread_handle;   // 0 when no update thread runs
extern BOOL saved_screensaver;
extern int32_t cursor_visible;  // -1 shown, 0 hidden
extern UINT cursor_message;     // the registered "QZ mouse cursor" message
extern int32_t mouse_buttons;   // bit 0 left, bit 1 right, bit 2 middle
extern int32_t mouse_wheel;
// Hides of the pointer that the window's thread has carried out, less the shows; undone when the
// mode ends, so that the pointer is left as visible as it was before.
extern int32_t cursor_hides;
// The caption. The window's thread sets it, also on every window it makes (a full-screen toggle
// makes a new one), and reads it only under the lock; window_state.title points here.
extern char window_caption[WINDOW_CAPTION_SIZE];
extern int32_t is_caption_changed;  // -1 when the update thread has a new caption to set

int32_t window_layer_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                          int32_t flags);
void window_layer_exit();

// The common body of a driver's update thread: window_init, signal the start event, frames every
// UPDATE_THREAD_FRAME_MS (lock, frame, pump, unlock) while is_running, then window_exit.
void window_update_loop(HANDLE start_event, void (*frame)());

void window_lock();
void window_unlock();
void window_set_palette(int32_t index, int32_t red, int32_t green, int32_t blue);
int32_t window_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
void window_set_mouse(int32_t x, int32_t y, int32_t cursor);
// With an update thread the caption is handed to it and set at its next frame; without one the
// caller is the window's thread and sets it at once.
void window_set_title(const char* title);
// Takes up to PUMP_MESSAGE_LIMIT waiting messages of the window and dispatches them. Every
// message may post a key code, so none is taken while the key ring is full, unless the program
// has not read from it for KEY_BACKLOG_PATIENCE_MS: keys then wait in the window's queue until
// the program reads, instead of pushing older ones out of the ring.
void pump_messages();
// Shows or hides the pointer again until the calling thread's display count is where the mode
// found it. Run on the window's thread when the mode ends.
void restore_cursor();
// Rewrites key_states from the keyboard state of the calling thread's message queue
// (GetKeyboardState) through scancode_vk_table: a scancode is down when either of its virtual
// keys is. Used by the GDI frame and the OpenGL flip.
void read_key_states(int8_t* key_states);
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The key code that a WM_KEYDOWN of this virtual key posts, or 0 for none.
int32_t translate_key(WPARAM virtual_key, LPARAM lparam);
void toggle_fullscreen();
