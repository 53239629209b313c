/*
 * The Windows window layer that the display drivers share. window_layer_init fills the one
 * WindowState record, saves and turns off the screensaver, and registers the window class. For a
 * driver with an update thread, it also starts that thread and waits until the thread's
 * window_init has either succeeded or failed. window_layer_exit undoes all of this. The update
 * thread runs window_update_loop, which holds update_lock around each frame and pump, so calls
 * from the program hand their work over: a caption under that lock, pointer visibility as a posted
 * message, palette entries as a changed flag. window_proc turns window messages into key codes,
 * mouse bits and switches between window and full screen.
 */
#include "gfx/drivers/win32/window.h"

#include <process.h>

#include <cstring>

#include "gfx/drivers/keys.h"
#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/palette.h"
#include "gfx/screen_info.h"
#include "gfx/state.h"

WindowState window_state;

CRITICAL_SECTION update_lock;
HANDLE update_thread_handle = nullptr;
BOOL saved_screensaver = FALSE;
int32_t cursor_visible = -1;
UINT cursor_message = 0;
int32_t mouse_buttons = 0;
int32_t mouse_wheel = 0;
int32_t cursor_hides = 0;
char window_caption[WINDOW_CAPTION_SIZE];
int32_t is_caption_changed = 0;

namespace {

// True only between InitializeCriticalSection and DeleteCriticalSection. The OpenGL path and the
// early returns before the lock is made leave it false, so window_layer_exit deletes the lock only
// when it exists.
bool update_lock_ready = false;

// What the pump saw of the key ring (window_policy.h).
PumpState pump_state;

// The update thread runs through _beginthreadex, whose handle stays valid until it is closed:
// the start handshake and the join both wait on it, also after the thread has already ended.
unsigned __stdcall update_thread_entry(void* start_event) {
    // window_layer_init waits until the driver's routine signals this event or until this thread
    // ends.
    window_state.update_thread(static_cast<HANDLE>(start_event));
    return 0;
}

void mark_all_rows_dirty() {
    // Every flag byte set to 0xFF makes the next frame redraw every row. A zero or negative height
    // is skipped because it would turn into a huge size_t.
    if (gfx_state && gfx_state->dirty_lines && window_state.height > 0) {
        mem_fill(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(window_state.height));
    }
}

}  // namespace

int32_t window_layer_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                          int32_t flags) {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof(OSVERSIONINFOA) == 148);
    if (GetVersionExA(&version)) {
        // Major and minor are packed as major << 8 | minor, so version 4.10 gives 0x40A. If
        // GetVersionExA fails, os_version stays as it was.
        window_state.os_version = static_cast<int32_t>(version.dwMajorVersion << 8 | version.dwMinorVersion);
    }

    // cursor_hides starts again at zero, so restore_cursor later undoes only the hides and shows
    // of this mode.
    cursor_message = RegisterWindowMessageA(CURSOR_MESSAGE_NAME);
    cursor_visible = -1;
    cursor_hides = 0;

    // The setting is read before it is switched off, and window_layer_exit writes the saved value
    // back.
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saved_screensaver, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);

    window_state.instance = GetModuleHandleA(nullptr);
    // The window layer keeps its own copy of the caption: the update thread makes windows with
    // it while the program may be writing a new title into its own buffer.
    copy_caption(window_caption, title);
    is_caption_changed = 0;
    window_state.title = window_caption;

    // "qzgfxclass_" and the title, cut to fit.
    const char* class_title = title ? title : "";
    const size_t prefix_length = sizeof WINDOW_CLASS_PREFIX - 1;
    std::memcpy(window_state.class_name, WINDOW_CLASS_PREFIX, prefix_length);
    // The prefix has 11 characters, so room is 140 - 1 - 11 = 128. A 200-character title is cut to
    // 128 characters, and 139 characters plus the NUL fill the buffer exactly.
    const size_t room = WINDOW_CLASS_NAME_SIZE - 1 - prefix_length;
    const size_t title_length = strnlen(class_title, room);
    std::memcpy(window_state.class_name + prefix_length, class_title, title_length);
    window_state.class_name[prefix_length + title_length] = '\0';

    window_state.width = width;
    window_state.height = height;
    window_state.depth = depth;
    window_state.refresh_rate = refresh_rate;
    // Only -1 and 0 are used, so toggle_fullscreen can flip the mode with a bitwise NOT: ~-1 is 0
    // and ~0 is -1.
    window_state.fullscreen = (flags & MODE_FULLSCREEN) ? -1 : 0;

    WNDCLASSA& window_class = window_state.window_class;
    std::memset(&window_class, 0, sizeof window_class);
    // CS_OWNDC gives each OpenGL window its own device context, and every GetDC of that window
    // returns the same one.
    window_class.style = CS_HREDRAW | CS_VREDRAW | ((flags & MODE_OPENGL) ? CS_OWNDC : 0);
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = window_state.instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconA(window_state.instance, PROGRAM_ICON_NAME);
    if (!window_class.hIcon) {
        window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    }
    window_class.lpszClassName = window_state.class_name;
    RegisterClassA(&window_class);  // a failure shows up as a failed window creation

    mouse_wheel = 0;
    mouse_buttons = 0;
    pump_reset(&pump_state, GetTickCount());
    // Set before any thread starts, because window_update_loop keeps running only while this is
    // non-zero, and window_layer_exit checks it too.
    window_state.is_running = -1;

    // In OpenGL mode no thread or lock is made; the calling thread makes and pumps the window
    // itself.
    if (flags & MODE_OPENGL) {
        update_thread_handle = nullptr;
        return 0;
    }
    if (!window_state.update_thread) {
        return -1;  // a driver without OpenGL presents through its update thread
    }

    InitializeCriticalSection(&update_lock);
    update_lock_ready = true;
    // An auto-reset event that starts unsignalled.
    HANDLE start_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!start_event) {
        return -1;  // no thread was started; window_layer_exit only deletes the lock
    }
    const uintptr_t thread = _beginthreadex(nullptr, 0, update_thread_entry, start_event, 0, nullptr);
    if (!thread) {
        CloseHandle(start_event);
        return -1;
    }
    update_thread_handle = reinterpret_cast<HANDLE>(thread);
    HANDLE handles[2] = {start_event, update_thread_handle};
    // Index 0 (the event) means window_init succeeded. Index 1 (the thread handle) means the
    // thread returned, which window_update_loop does after a failed window_init. A failed wait
    // also gives -1. update_thread_handle stays set in every case, so window_layer_exit still
    // joins it and closes it.
    const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    CloseHandle(start_event);
    if (which != WAIT_OBJECT_0) {
        return -1;  // the thread ended first: its window_init failed
    }
    SetThreadPriority(update_thread_handle, THREAD_PRIORITY_ABOVE_NORMAL);
    return 0;
}

void window_layer_exit() {
    if (!window_state.is_running) {
        return;
    }
    // Clearing the flag ends the update loop after its current frame. The join then waits until
    // window_exit has run on that thread.
    window_state.is_running = 0;
    if (update_thread_handle) {
        WaitForSingleObject(update_thread_handle, INFINITE);
        CloseHandle(update_thread_handle);
        update_thread_handle = nullptr;
    } else {
        restore_cursor();  // no update thread: the window belonged to this thread
    }
    if (update_lock_ready) {
        DeleteCriticalSection(&update_lock);
        update_lock_ready = false;
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, saved_screensaver, nullptr, 0);
    // The class is unregistered last, after the windows made with it are gone.
    UnregisterClassA(window_state.class_name, window_state.instance);
}

void window_update_loop(HANDLE start_event, void (*frame)()) {
    if (window_state.window_init() != 0) {
        window_state.window_exit();
        return;
    }
    // The event is signalled only after window_init succeeds. On failure, this thread returns
    // without signalling, and window_layer_init wakes on the thread handle instead.
    SetEvent(start_event);
    window_state.is_active = -1;
    while (window_state.is_running) {
        // The frame, the pump and the caption update all happen under the lock, so a program call
        // that takes window_lock never sees any of them halfway. The Sleep comes after the unlock,
        // which lets the program take the lock between frames.
        window_lock();
        frame();
        pump_messages();
        if (is_caption_changed) {
            if (window_state.window) {
                SetWindowTextA(window_state.window, window_caption);
            }
            is_caption_changed = 0;
        }
        window_unlock();
        Sleep(UPDATE_THREAD_FRAME_MS);
    }
    // Runs on the thread that carried out the shows and hides.
    restore_cursor();
    window_state.window_exit();
}

void window_lock() {
    EnterCriticalSection(&update_lock);
}

void window_unlock() {
    LeaveCriticalSection(&update_lock);
}

void window_set_palette(int32_t index, int32_t red, int32_t green, int32_t blue) {
    // The index is masked to 0..255, so 257 writes entry 1. Each colour component keeps only its
    // low byte.
    PALETTEENTRY& entry = window_state.palette_entries[index & 0xFF];
    entry.peRed = static_cast<BYTE>(red);
    entry.peGreen = static_cast<BYTE>(green);
    entry.peBlue = static_cast<BYTE>(blue);
    entry.peFlags = PALETTE_ENTRY_FLAGS;
    window_state.is_palette_changed = -1;
}

int32_t window_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    // While the application is inactive, the call returns -1 and leaves the outputs untouched.
    if (!window_state.is_active) {
        return -1;
    }
    POINT point{0, 0};
    GetCursorPos(&point);
    int32_t px = point.x;
    int32_t py = point.y;
    // In full screen, screen coordinates are clamped: with a width of 800, x = -5 gives 0 and x =
    // 900 gives 799. In a window, a point outside the client area clears the button bits and
    // returns -1.
    if (window_state.fullscreen) {
        px = px < 0 ? 0 : (px > window_state.width - 1 ? window_state.width - 1 : px);
        py = py < 0 ? 0 : (py > window_state.height - 1 ? window_state.height - 1 : py);
    } else {
        ScreenToClient(window_state.window, &point);
        px = point.x;
        py = point.y;
        if (px < 0 || px >= window_state.width || py < 0 || py >= window_state.height) {
            mouse_buttons = 0;
            return -1;
        }
    }
    *x = px;
    *y = py;
    *wheel = mouse_wheel;
    *buttons = mouse_buttons;
    return 0;
}

void window_set_mouse(int32_t x, int32_t y, int32_t cursor) {
    // A negative x leaves the pointer where it is. Otherwise x is clamped only from above, since
    // it is already at least 0, and y is clamped on both sides.
    if (x >= 0) {
        POINT point;
        point.x = x < window_state.width - 1 ? x : window_state.width - 1;
        point.y = y < 0 ? 0 : (y > window_state.height - 1 ? window_state.height - 1 : y);
        if (!window_state.fullscreen) {
            ClientToScreen(window_state.window, &point);
        }
        SetCursorPos(point.x, point.y);
    }
    // The show/hide happens on the window's thread; posting only on a change keeps the
    // system's display counter balanced.
    if (cursor == 0 && cursor_visible) {
        PostMessageA(window_state.window, cursor_message, 0, 0);
        cursor_visible = 0;
    } else if (cursor > 0 && !cursor_visible) {
        PostMessageA(window_state.window, cursor_message, static_cast<WPARAM>(-1), 0);
        cursor_visible = -1;
    }
}

void window_set_title(const char* title) {
    // With no update thread, the calling thread owns the window, so the caption is set directly.
    if (!update_thread_handle) {
        copy_caption(window_caption, title);
        if (window_state.window) {
            SetWindowTextA(window_state.window, window_caption);
        }
        return;
    }
    // The update thread may be replacing the window at this moment (a full-screen toggle), and
    // setting the text of another thread's window waits for that thread: the caption goes to
    // the update thread instead, which sets it on whichever window is current.
    window_lock();
    copy_caption(window_caption, title);
    is_caption_changed = -1;
    window_unlock();
}

void pump_messages() {
    pump_begin(&pump_state, GetTickCount());
    MSG msg;
    // The filter on window_state.window takes only that window's messages. The loop stops at
    // PUMP_MESSAGE_LIMIT, or earlier while pump_state holds back for a full key ring.
    while (pump_may_take(&pump_state) && PeekMessageA(&msg, window_state.window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    pump_end(&pump_state);
}

void restore_cursor() {
    // A positive count is net hides and is undone with shows; a negative count is undone with
    // hides. For example, cursor_hides = 2 makes two calls to ShowCursor(TRUE).
    for (; cursor_hides > 0; --cursor_hides) {
        ShowCursor(TRUE);
    }
    for (; cursor_hides < 0; ++cursor_hides) {
        ShowCursor(FALSE);
    }
}

int32_t translate_key(WPARAM virtual_key, LPARAM lparam) {
    // A non-zero code from extended_key_code is returned as it is. Otherwise ToAscii maps the key
    // with the current keyboard state and the scan code from bits 16 to 23 of lparam. Only a
    // result of exactly one character is used; anything else gives 0.
    const int32_t extended = extended_key_code(static_cast<uint32_t>(virtual_key));
    if (extended != 0) {
        return extended;
    }
    BYTE keyboard[256];
    if (!GetKeyboardState(keyboard)) {
        return 0;
    }
    WORD characters[1] = {0};
    const UINT scan_code = static_cast<UINT>((lparam >> 16) & 0xFF);
    if (ToAscii(static_cast<UINT>(virtual_key), scan_code, keyboard, characters, 0) == 1) {
        return characters[0] & 0xFF;
    }
    return 0;
}

void toggle_fullscreen() {
    // The current window is destroyed and the other mode is tried. If that fails, the mode flips
    // back and the old kind of window is made again. Every row is then marked dirty so the whole
    // picture is redrawn.
    window_state.window_exit();
    window_state.fullscreen = ~window_state.fullscreen;
    if (window_state.window_init() != 0) {
        window_state.window_exit();
        window_state.fullscreen = ~window_state.fullscreen;
        window_state.window_init();
    }
    if (gfx_state && gfx_state->driver) {
        send_palette();
    }
    mark_all_rows_dirty();
    window_state.is_active = -1;
}

void read_key_states(int8_t* key_states) {
    BYTE keyboard[256];
    // If GetKeyboardState fails, key_states stays as it was.
    if (!GetKeyboardState(keyboard)) {
        return;
    }
    key_states_from_keyboard(keyboard, key_states);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The registered id is not a constant, so it is checked before the switch. A show lowers
    // cursor_hides and a hide raises it.
    if (cursor_message != 0 && message == cursor_message) {
        ShowCursor(wparam != 0);
        cursor_hides += wparam != 0 ? -1 : 1;
        return 0;
    }
    switch (message) {
        case WM_ACTIVATEAPP:
            // The 128 key states and the button bits are cleared, so keys held when the focus
            // changed do not stay down.
            window_state.is_active = static_cast<int32_t>(wparam);
            if (gfx_state && gfx_state->key_states) {
                mem_fill(gfx_state->key_states, 0, 128);
            }
            mouse_buttons = 0;
            mark_all_rows_dirty();
            break;
        case WM_CLOSE:
            // Returning without DefWindowProcA keeps the window from being destroyed; the program
            // gets KEY_CLOSE instead.
            post_key(KEY_CLOSE);
            return 0;
        case WM_PAINT:
            if (window_state.paint) {
                window_state.paint();
            }
            break;
        case WM_SIZE:
            // While the application is inactive, the message goes to DefWindowProcA. While it is
            // active, maximizing switches to full screen, and other size changes are swallowed.
            if (!window_state.is_active) {
                break;
            }
            if (wparam == SIZE_MAXIMIZED) {
                toggle_fullscreen();
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (!window_state.is_active) {
                break;
            }
            // Bit 29 of lparam is set while Alt is held, so Alt+Enter switches modes. Every other
            // system key is swallowed while the application is active.
            if (wparam == VK_RETURN && (lparam & (1 << 29))) {
                toggle_fullscreen();
            }
            return 0;
        case WM_KEYDOWN: {
            if (!window_state.is_active) {
                break;
            }
            const int32_t code = translate_key(wparam, lparam);
            if (code != 0) {
                post_key(code);
            }
            return 0;
        }
        // Each button sets or clears its own bit, and the message still goes on to DefWindowProcA.
        case WM_LBUTTONDOWN:
            mouse_buttons |= 1;
            break;
        case WM_LBUTTONUP:
            mouse_buttons &= ~1;
            break;
        case WM_RBUTTONDOWN:
            mouse_buttons |= 2;
            break;
        case WM_RBUTTONUP:
            mouse_buttons &= ~2;
            break;
        case WM_MBUTTONDOWN:
            mouse_buttons |= 4;
            break;
        case WM_MBUTTONUP:
            mouse_buttons &= ~4;
            break;
        case WM_MOUSEWHEEL:
            if (window_state.os_version > 0x409) {
                // The wheel delta sits in the high word, so the sign of wparam taken as 32 bits is
                // the sign of the delta. Each message moves mouse_wheel by one step, whatever the
                // size of the delta.
                mouse_wheel += static_cast<int32_t>(wparam) > 0 ? 1 : -1;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The desktop's mode from the screen's device context; needs no driver.
void get_desktop_info(int32_t* width, int32_t* height, int32_t* bits_per_pixel, int32_t* refresh_rate) {
    // The screen's device context comes from GetDC(nullptr) and is released once the four values
    // have been read.
    HDC dc = GetDC(nullptr);
    *width = GetDeviceCaps(dc, HORZRES);
    *height = GetDeviceCaps(dc, VERTRES);
    *bits_per_pixel = GetDeviceCaps(dc, BITSPIXEL);
    *refresh_rate = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(nullptr, dc);
}
