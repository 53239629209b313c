/*
 * Runs the framebuffer through OpenGL in a window or at full screen. opengl_init loads
 * opengl32.dll at run time and takes three wgl entry points from it. It then creates the window,
 * lets opengl_window_setup place it and switch the display mode, picks a pixel format and makes a
 * render context current. Lock, unlock and palette do nothing, and no update thread is set.
 * opengl_flip reads the keys, pumps messages and swaps buffers, while opengl_exit releases
 * everything in reverse order.
 */
#include "gfx/drivers/win32/opengl.h"

#include <cstdlib>
#include <cstring>

#include "gfx/drivers/win32/window.h"
#include "gfx/state.h"

// Non-null only while the library is loaded; opengl_exit treats it as the sign that the wgl
// pointers and the contexts below may need releasing.
HMODULE opengl_library = nullptr;
WglCreateContextFn wgl_create_context = nullptr;
WglMakeCurrentFn wgl_make_current = nullptr;
WglDeleteContextFn wgl_delete_context = nullptr;
// Held from opengl_init until opengl_exit; opengl_flip swaps buffers on it and opengl_window_setup
// reads the refresh rate from it.
HDC device_context = nullptr;
HGLRC render_context = nullptr;

namespace {

void do_nothing() {}
void ignore_palette(int32_t, int32_t, int32_t, int32_t) {}

// GetProcAddress hands out a generic pointer; the entry point's real type is known by name.
template <typename Fn>
Fn entry_point(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(opengl_library, name)));
}

}  // namespace

const DisplayDriver opengl_driver = {
    "OpenGL",    opengl_init,      opengl_exit,      do_nothing,       do_nothing,         ignore_palette,
    sleep_vsync, window_get_mouse, window_set_mouse, window_set_title, opengl_fetch_modes, opengl_flip,
};

// For example, depth 16 with MODE_STENCIL_BUFFER alone asks for 16 colour bits, a 32-bit depth
// buffer, 8 stencil bits and no accumulation buffer; ChoosePixelFormat may return the nearest
// format it has.
PIXELFORMATDESCRIPTOR opengl_pixel_format(int32_t depth, int32_t flags) {
    PIXELFORMATDESCRIPTOR format;
    std::memset(&format, 0, sizeof format);
    static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = static_cast<BYTE>(depth);
    format.cDepthBits = 32;
    format.cStencilBits = (flags & MODE_STENCIL_BUFFER) ? 8 : 0;
    format.cAccumBits = (flags & MODE_ACCUM_BUFFER) ? 32 : 0;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}

int32_t opengl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                    int32_t flags) {
    // These are reset before anything can fail, so after an early -1 opengl_exit releases only
    // what this call made.
    std::memset(&window_state, 0, sizeof window_state);
    opengl_library = nullptr;
    render_context = nullptr;
    device_context = nullptr;
    // Only modes with MODE_OPENGL are taken, the reverse of gdi_init's test.
    if (!(flags & MODE_OPENGL)) {
        return -1;
    }

    window_state.window_init = opengl_window_setup;
    window_state.window_exit = opengl_restore_mode;
    window_state.paint = do_nothing;
    // With no update thread, each frame is presented by opengl_flip.
    window_state.update_thread = nullptr;
    if (window_layer_init(title, width, height, depth, refresh_rate, flags) != 0) {
        return -1;
    }

    opengl_library = LoadLibraryA("opengl32.dll");
    if (!opengl_library) {
        return -1;
    }
    wgl_create_context = entry_point<WglCreateContextFn>("wglCreateContext");
    wgl_make_current = entry_point<WglMakeCurrentFn>("wglMakeCurrent");
    wgl_delete_context = entry_point<WglDeleteContextFn>("wglDeleteContext");
    // All three must resolve; on failure the library stays loaded until opengl_exit frees it.
    if (!wgl_create_context || !wgl_make_current || !wgl_delete_context) {
        return -1;
    }

    // The size and position here are provisional: opengl_window_setup sets the style, size and
    // place straight after.
    window_state.window = CreateWindowExA(0, window_state.class_name, window_state.title, OPENGL_CREATE_STYLE, 0, 0,
                                          320, 200, nullptr, nullptr, window_state.instance, nullptr);
    if (!window_state.window) {
        return -1;
    }
    if (opengl_window_setup() != 0) {
        return -1;
    }

    device_context = GetDC(window_state.window);
    const PIXELFORMATDESCRIPTOR format = opengl_pixel_format(depth, flags);
    // Gives the index of the closest match, 0 when none; the format must be set on the device
    // context before a context can be created on it.
    const int pixel_format = ChoosePixelFormat(device_context, &format);
    if (pixel_format == 0) {
        return -1;
    }
    if (!SetPixelFormat(device_context, pixel_format, &format)) {
        return -1;
    }
    render_context = wgl_create_context(device_context);
    if (!render_context) {
        return -1;
    }
    // Makes the context current on the calling thread only, so GL calls must come from the thread
    // that ran opengl_init.
    wgl_make_current(device_context, render_context);
    return 0;
}

int32_t opengl_window_setup() {
    HWND window = window_state.window;
    // Hidden first, so the style change and move below are shown only once, by SWP_SHOWWINDOW.
    ShowWindow(window, SW_HIDE);

    DWORD style;
    HWND z_order;
    int x;
    int y;
    int outer_width;
    int outer_height;
    if (window_state.fullscreen) {
        DEVMODEA mode;
        std::memset(&mode, 0, sizeof mode);
        static_assert(sizeof(DEVMODEA) == 156);
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmBitsPerPel = static_cast<DWORD>(window_state.depth);
        mode.dmPelsWidth = static_cast<DWORD>(window_state.width);
        mode.dmPelsHeight = static_cast<DWORD>(window_state.height);
        // Only depth, width and height are set, so the refresh rate is the display's choice; on
        // failure the window stays hidden.
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            return -1;
        }
        style = OPENGL_FULLSCREEN_STYLE;
        z_order = HWND_TOPMOST;
        x = 0;
        y = 0;
        outer_width = window_state.width;
        outer_height = window_state.height;
    } else {
        style = OPENGL_WINDOW_STYLE;
        z_order = HWND_NOTOPMOST;
        RECT rect = {0, 0, window_state.width, window_state.height};
        AdjustWindowRectEx(&rect, style, FALSE, 0);
        // Centres the outer frame: with a screen 1024 wide and an adjusted rect of (-3, -22, 643,
        // 483), x is (1024 - 643) >> 1 = 190 and the outer width is 646.
        x = (GetSystemMetrics(SM_CXSCREEN) - rect.right) >> 1;
        y = (GetSystemMetrics(SM_CYSCREEN) - rect.bottom) >> 1;
        outer_width = rect.right - rect.left;
        outer_height = rect.bottom - rect.top;
    }
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style));
    SetWindowPos(window, z_order, x, y, outer_width, outer_height, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOCOPYBITS);
    SetForegroundWindow(window);
    window_state.is_active = -1;

    // The first set-up runs before opengl_init has taken the device context; the class has its
    // own context per window, so a fresh GetDC yields the same one.
    HDC dc = device_context ? device_context : GetDC(window);
    const int rate = GetDeviceCaps(dc, VREFRESH);
    if (dc != device_context) {
        ReleaseDC(window, dc);
    }
    // 0 and 1 stand for the hardware's default rate, which is unknown here.
    if (gfx_state) {
        store_refresh_rate(gfx_state, rate > 1 ? rate : 0);
    }
    return 0;
}

// As the window_exit hook this only undoes the mode change; the window, device context and render
// context stay for opengl_exit.
void opengl_restore_mode() {
    if (window_state.fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
    }
}

// The context is released before its device context and the device context before the window is
// destroyed; the library goes last because the wgl pointers point into it.
void opengl_exit() {
    if (opengl_library) {
        if (render_context) {
            wgl_make_current(nullptr, nullptr);
            wgl_delete_context(render_context);
            render_context = nullptr;
        }
        if (device_context) {
            ReleaseDC(window_state.window, device_context);
            device_context = nullptr;
        }
        if (window_state.fullscreen) {
            ChangeDisplaySettingsA(nullptr, 0);
        }
        if (window_state.window) {
            DestroyWindow(window_state.window);
            window_state.window = nullptr;
        }
        FreeLibrary(opengl_library);
        opengl_library = nullptr;
        wgl_create_context = nullptr;
        wgl_make_current = nullptr;
        wgl_delete_context = nullptr;
    }
    window_layer_exit();
}

void opengl_flip() {
    if (gfx_state && gfx_state->key_states) {
        read_key_states(gfx_state->key_states);
    }
    // Messages are pumped every frame, since no update thread does it for this driver.
    pump_messages();
    SwapBuffers(device_context);
}

// Each size is packed as width << 16 | height; 640 x 480 gives 41943520. Every listing at this
// depth is kept, so a size offered at several refresh rates can appear more than once. The list
// comes from realloc and is null when the count is 0.
int32_t* opengl_fetch_modes(int32_t depth, int32_t* count) {
    *count = 0;
    int32_t* list = nullptr;
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (mode.dmBitsPerPel != static_cast<DWORD>(depth)) {
            continue;
        }
        void* grown = std::realloc(list, (static_cast<size_t>(*count) + 1) * sizeof *list);
        if (!grown) {
            break;  // out of memory: the sizes found so far
        }
        list = static_cast<int32_t*>(grown);
        list[*count] = static_cast<int32_t>(mode.dmPelsWidth << 16 | mode.dmPelsHeight);
        ++*count;
    }
    return list;
}
