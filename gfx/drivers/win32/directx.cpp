/*
 * Implements a full-screen or windowed framebuffer driver on DirectDraw, with DirectInput for key
 * states, on top of the Windows window layer. directx_init clears the layer's record, installs
 * this file's set-up, tear-down, paint and update-thread routines, and hands on to
 * window_layer_init. directx_window_init loads both libraries and builds the DirectDraw object,
 * the window, the surfaces, the blitter and the keyboard device in that order; directx_window_exit
 * releases whatever of these exists. Each frame restores lost surfaces, applies a staged palette,
 * converts dirty rows into the back surface, copies it to the window and refreshes key states. The
 * program thread reaches the update thread's DirectDraw object only through hold_direct_draw,
 * under the window lock.
 */
#include "gfx/drivers/win32/directx.h"

#include <cstdlib>
#include <cstring>

#include "gfx/drivers/win32/window.h"
#include "gfx/image.h"
#include "gfx/state.h"

// Identifiers passed to QueryInterface (IDirectDraw2), to every key object of the data format
// (GUID_Key) and to CreateDevice (GUID_SysKeyboard).
extern "C" const GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
extern "C" const GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
extern "C" const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Objects of the running set-up, made by directx_window_init and released by directx_window_exit;
// in full screen back_surface is the primary itself, not a second surface.
HMODULE ddraw_library = nullptr;
HMODULE dinput_library = nullptr;
IDirectDraw2* direct_draw = nullptr;
IDirectDrawSurface* primary_surface = nullptr;
IDirectDrawSurface* back_surface = nullptr;
IDirectDrawPalette* direct_draw_palette = nullptr;
IDirectDrawClipper* direct_draw_clipper = nullptr;
IDirectInputA* direct_input = nullptr;
IDirectInputDeviceA* keyboard_device = nullptr;
// The picture's client rectangle at width by height; create_window widens it to the framed
// window's outer size, and in full screen it stays the picture's area that exit fills black.
RECT window_rect = {0, 0, 0, 0};
// Rows between the top of the surface and the picture: half the extra height of a taller
// full-screen mode (320x200 set as 320x240 gives 20), 0 in a window.
int32_t y_offset = 0;
DIOBJECTDATAFORMAT key_object_formats[KEY_DEVICE_BYTES];
// Every byte of the device is one button object (filled in by build_keyboard_format), so
// GetDeviceState returns KEY_DEVICE_BYTES bytes.
DIDATAFORMAT keyboard_format = {
    sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
    KEY_DEVICE_BYTES,     KEY_DEVICE_BYTES,           key_object_formats,
};

// The records as the 32-bit platform lays them out.
static_assert(sizeof(DDSURFACEDESC) == 108);
static_assert(sizeof(DDPIXELFORMAT) == 32);
static_assert(sizeof(DDBLTFX) == 100);
static_assert(sizeof(DIDATAFORMAT) == 24);
static_assert(sizeof(DIOBJECTDATAFORMAT) == 16);

// Most entries come from the window layer; this driver supplies init, the vertical-blank wait and
// the mode list, and leaves the last slot null.
const DisplayDriver directx_driver = {
    "DirectX",          directx_init,     window_layer_exit, window_lock,      window_unlock,       window_set_palette,
    directx_wait_vsync, window_get_mouse, window_set_mouse,  window_set_title, directx_fetch_modes, nullptr,
};

namespace {

HRESULT monitor_frequency(IDirectDraw2* object, DWORD* frequency) {
    return object->GetMonitorFrequency(frequency);
}

}  // namespace

// Init reads the monitor's rate only through this pointer, which can be replaced at run time.
HRESULT (*directx_get_monitor_frequency)(IDirectDraw2* object, DWORD* frequency) = monitor_frequency;

namespace {

constexpr char DDRAW_LIBRARY_NAME[] = "ddraw.dll";
constexpr char DINPUT_LIBRARY_NAME[] = "dinput.dll";
constexpr int32_t KEY_STATE_COUNT = 128;  // scancodes; device key i + 128 is the extended form of key i

// The standard display heights that a full-screen mode may grow to, in increasing order.
constexpr int32_t standard_heights[] = {240, 480, 600, 768, 1024};

// GetProcAddress hands out a generic pointer; the entry point's real type is known by name.
template <typename Fn>
Fn entry_point(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Clears the pointer after Release, so a second call, or exit after a partial set-up, does
// nothing.
template <typename Interface>
void release(Interface*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// The DisplayModeSetter that find_display_mode calls in full screen; the context is unused, and a
// failed SetDisplayMode gives -1 so that the next candidate is tried.
int32_t set_direct_draw_mode(void*, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                             uint32_t flags) {
    const HRESULT result =
        direct_draw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height), static_cast<DWORD>(depth),
                                    static_cast<DWORD>(refresh_rate), flags);
    return SUCCEEDED(result) ? 0 : -1;
}

// Makes a DirectDraw object with the library's DirectDrawCreate and asks it for IDirectDraw2;
// null on failure.
IDirectDraw2* create_direct_draw(HMODULE library) {
    const auto create = entry_point<DirectDrawCreateFn>(library, "DirectDrawCreate");
    if (!create) {
        return nullptr;
    }
    IDirectDraw* first = nullptr;
    if (FAILED(create(nullptr, &first, nullptr)) || !first) {
        return nullptr;
    }
    IDirectDraw2* second = nullptr;
    // The IDirectDraw2 holds its own reference, so releasing the first interface leaves the object
    // alive either way.
    const HRESULT result = first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&second));
    first->Release();
    return SUCCEEDED(result) ? second : nullptr;
}

// The running driver's DirectDraw object, for a call on the program thread. The update thread
// may release and re-create it at any frame (a full-screen toggle), so the caller gets its own
// reference to the object and to ddraw.dll, and gives both back with let_go_direct_draw.
IDirectDraw2* hold_direct_draw(HMODULE* library) {
    *library = nullptr;
    if (!update_thread_handle) {
        return nullptr;  // no update thread, no lock, no DirectDraw driver
    }
    // Taking the reference under the lock stops the update thread from releasing the object
    // between the read and AddRef; the extra LoadLibrary keeps ddraw.dll loaded even if the update
    // thread frees its own handle meanwhile.
    window_lock();
    IDirectDraw2* held = direct_draw;
    if (held) {
        *library = LoadLibraryA(DDRAW_LIBRARY_NAME);
        held->AddRef();
    }
    window_unlock();
    return held;
}

// The object is released before the library is freed, because its code lives in that library.
void let_go_direct_draw(IDirectDraw2* held, HMODULE library) {
    held->Release();
    if (library) {
        FreeLibrary(library);
    }
}

// The part of the set-up that differs between full screen and a window: the window, the
// cooperative level, and the display mode or the clipper.
int32_t create_fullscreen_window() {
    window_state.window = CreateWindowExA(0, window_state.class_name, window_state.title, DIRECTX_FULLSCREEN_STYLE, 0,
                                          0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                          nullptr, window_state.instance, nullptr);
    if (!window_state.window) {
        return -1;
    }
    // The exclusive cooperative level is set before find_display_mode changes the display mode; a
    // failure at either step fails the set-up.
    if (FAILED(direct_draw->SetCooperativeLevel(window_state.window, DIRECTX_FULLSCREEN_LEVEL))) {
        return -1;
    }
    return find_display_mode(window_state.width, window_state.height, window_state.depth, window_state.refresh_rate,
                             set_direct_draw_mode, nullptr, &y_offset);
}

int32_t create_window() {
    // Turns the client rectangle into the outer size of a framed window; centring then uses the
    // outer size (a 1024-wide screen and a 646-wide window give x = 189).
    AdjustWindowRect(&window_rect, DIRECTX_WINDOW_STYLE, FALSE);
    const int outer_width = window_rect.right - window_rect.left;
    const int outer_height = window_rect.bottom - window_rect.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) >> 1;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) >> 1;
    window_state.window =
        CreateWindowExA(0, window_state.class_name, window_state.title, DIRECTX_WINDOW_STYLE | WS_VISIBLE, x, y,
                        outer_width, outer_height, nullptr, nullptr, window_state.instance, nullptr);
    if (!window_state.window) {
        return -1;
    }
    if (FAILED(direct_draw->SetCooperativeLevel(window_state.window, DDSCL_NORMAL))) {
        return -1;
    }
    // The clipper, bound to the window, keeps paint's Blt onto the whole-screen primary inside the
    // window's visible parts.
    if (FAILED(direct_draw->CreateClipper(0, &direct_draw_clipper, nullptr)) || !direct_draw_clipper) {
        return -1;
    }
    if (FAILED(direct_draw_clipper->SetHWnd(0, window_state.window))) {
        return -1;
    }
    // The windowed back surface is exactly the picture's size, so the picture starts at its first
    // row.
    y_offset = 0;
    return 0;
}

// The primary is the whole display; in full screen the blitter writes straight into it, while a
// window gets a separate off-screen surface of the picture's size that paint copies.
int32_t create_surfaces() {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(direct_draw->CreateSurface(&desc, &primary_surface, nullptr)) || !primary_surface) {
        return -1;
    }
    if (window_state.fullscreen) {
        back_surface = primary_surface;
        return 0;
    }
    if (FAILED(primary_surface->SetClipper(direct_draw_clipper))) {
        return -1;
    }
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = static_cast<DWORD>(window_state.width);
    desc.dwHeight = static_cast<DWORD>(window_state.height);
    desc.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY;
    if (SUCCEEDED(direct_draw->CreateSurface(&desc, &back_surface, nullptr)) && back_surface) {
        return 0;
    }
    // Displays without video memory to spare (or without 3D hardware) still show a surface in
    // system memory: the blitter writes it the same way and the window's Blt copies it.
    back_surface = nullptr;
    // Cleared before the retry, so that a failed first CreateSurface leaves no stale pointer
    // behind.
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
    if (FAILED(direct_draw->CreateSurface(&desc, &back_surface, nullptr)) || !back_surface) {
        back_surface = nullptr;
        return -1;
    }
    return 0;
}

// The blitter for the primary's pixel format, and the palette on 8-bit displays.
int32_t choose_blitter() {
    DDPIXELFORMAT format;
    std::memset(&format, 0, sizeof format);
    format.dwSize = sizeof format;
    // A format without the RGB flag fails the set-up, as does a failed query.
    if (FAILED(primary_surface->GetPixelFormat(&format)) || !(format.dwFlags & DDPF_RGB)) {
        return -1;
    }
    if (format.dwRGBBitCount == 8) {
        // The palette is created from the entries staged so far, so none are pending and the
        // changed flag is cleared.
        if (FAILED(direct_draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, window_state.palette_entries,
                                              &direct_draw_palette, nullptr)) ||
            !direct_draw_palette) {
            return -1;
        }
        primary_surface->SetPalette(direct_draw_palette);
        window_state.is_palette_changed = 0;
    }
    const SurfaceBlitFormat blit = surface_blit_format(format);
    window_state.blitter = select_blitter(blit.bits, blit.red_low);
    // A null blitter means none fits this format's bits and channel order, and the set-up fails.
    return window_state.blitter ? 0 : -1;
}

int32_t create_keyboard() {
    // The data format points at key_object_formats, so those are filled in before SetDataFormat
    // reads them.
    build_keyboard_format();
    if (FAILED(direct_input->CreateDevice(GUID_SysKeyboard, &keyboard_device, nullptr)) || !keyboard_device) {
        return -1;
    }
    if (FAILED(keyboard_device->SetDataFormat(&keyboard_format))) {
        return -1;
    }
    return SUCCEEDED(keyboard_device->Acquire()) ? 0 : -1;
}

// The 256 key bytes of the device folded onto the 128 scancodes: the extended form of a key
// counts as the key.
void read_keyboard() {
    BYTE keys[KEY_DEVICE_BYTES];
    const HRESULT result = keyboard_device->GetDeviceState(sizeof keys, keys);
    // A lost or unacquired device is acquired again and this frame leaves key_states as they were;
    // a later frame reads them.
    if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) {
        keyboard_device->Acquire();
        return;
    }
    if (FAILED(result) || !gfx_state || !gfx_state->key_states) {
        return;
    }
    for (int32_t i = 0; i < KEY_STATE_COUNT; ++i) {
        // Bit 0x80 of a device byte is the pressed state; key i counts as down when either byte i
        // or its extended byte i + 128 has it.
        const bool down = ((keys[i] | keys[i + KEY_STATE_COUNT]) & 0x80) != 0;
        gfx_state->key_states[i] = down ? -1 : 0;
    }
}

// Converts the dirty rows of the visible page into the back surface; the rows stay dirty when
// the surface cannot be locked.
void present_dirty_rows() {
    // Without a surface, a blitter or the shared dirty-line array there is nothing to convert, and
    // the rows stay dirty.
    if (!back_surface || !window_state.blitter || !gfx_state || !gfx_state->dirty_lines) {
        return;
    }
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(back_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) || !desc.lpSurface) {
        return;
    }
    // The picture must fit the surface; a smaller one than the mode promised is not written.
    const bool fits = desc.dwWidth >= static_cast<DWORD>(window_state.width) &&
                      desc.dwHeight >= static_cast<DWORD>(y_offset + window_state.height);
    if (fits) {
        uint8_t* memory = static_cast<uint8_t*>(desc.lpSurface);
        window_state.blitter(memory + static_cast<ptrdiff_t>(desc.lPitch) * y_offset, desc.lPitch);
    }
    back_surface->Unlock(desc.lpSurface);
    if (fits) {
        // Only a completed write clears the dirty flags, one byte per display row.
        mem_fill(gfx_state->dirty_lines, 0, static_cast<size_t>(window_state.height));
    }
}

}  // namespace

// The smallest standard height strictly above the given one: 200 gives 240, 240 gives 480, and
// 1024 or more gives 0, which ends find_display_mode's search.
int32_t next_mode_height(int32_t height) {
    for (int32_t standard : standard_heights) {
        if (height < standard) {
            return standard;
        }
    }
    return 0;
}

// The depth tried after a failed one: 15 and 16 stand in for each other, as do 24 and 32; other
// depths such as 8 have none (0).
int32_t alternative_depth(int32_t depth) {
    switch (depth) {
        case 16:
            return 15;
        case 15:
            return 16;
        case 24:
            return 32;
        case 32:
            return 24;
        default:
            return 0;
    }
}

int32_t find_display_mode(int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                          DisplayModeSetter set_mode, void* context, int32_t* offset) {
    const int32_t other_depth = alternative_depth(depth);
    // Heights go from the request up through the standard ones; a height of 1024 or more is tried
    // only as asked. For 640x400, 400 fails, 480 succeeds and the offset is (480 - 400) >> 1 = 40.
    for (int32_t mode_height = height; mode_height != 0; mode_height = next_mode_height(mode_height)) {
        // Only 320x200 at 8 bits asks DirectDraw for its standard VGA mode.
        const uint32_t flags = (width == 320 && mode_height == 200 && depth == 8) ? DDSDM_STANDARDVGAMODE : 0;
        if (set_mode(context, width, mode_height, depth, refresh_rate, flags) == 0 ||
            (other_depth != 0 && set_mode(context, width, mode_height, other_depth, refresh_rate, flags) == 0)) {
            *offset = (mode_height - height) >> 1;  // the picture is centred vertically
            return 0;
        }
    }
    return -1;
}

SurfaceBlitFormat surface_blit_format(const DDPIXELFORMAT& format) {
    const DWORD bits = format.dwRGBBitCount;
    SurfaceBlitFormat blit;
    // A 16-bit format with green mask 0x3E0 is 5-5-5 and counts as 15 bits.
    blit.bits = (bits == 16 && format.dwGBitMask == 0x3E0) ? 15 : static_cast<int32_t>(bits);
    // Red in the lowest bits (mask 0xFF at 24 or 32 bits, 0x1F at 15 or 16) gives red_low -1,
    // otherwise 0.
    const bool red_low = (bits >= 24 && format.dwRBitMask == 0xFF) || (bits >= 16 && format.dwRBitMask == 0x1F);
    blit.red_low = red_low ? -1 : 0;
    return blit;
}

void build_keyboard_format() {
    for (int32_t i = 0; i < KEY_DEVICE_BYTES; ++i) {
        DIOBJECTDATAFORMAT& object = key_object_formats[i];
        object.pguid = &GUID_Key;
        object.dwOfs = static_cast<DWORD>(i);
        // Each object is optional, so a device without some of these keys still accepts the
        // format.
        object.dwType = DIDFT_BUTTON | DIDFT_OPTIONAL | DIDFT_MAKEINSTANCE(i);
        object.dwFlags = 0;
    }
}

int32_t directx_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                     int32_t flags) {
    // Cleared before anything, including the OpenGL refusal, so no field survives from an earlier
    // driver.
    std::memset(&window_state, 0, sizeof window_state);
    if (flags & MODE_OPENGL) {
        return -1;
    }
    // The routines are installed before window_layer_init, which gets this driver's behaviour only
    // through them.
    window_state.window_init = directx_window_init;
    window_state.window_exit = directx_window_exit;
    window_state.paint = directx_paint;
    window_state.update_thread = directx_update_thread;
    return window_layer_init(title, width, height, depth, refresh_rate, flags);
}

int32_t directx_window_init() {
    // Every global is reset first, so that directx_window_exit, which tests each one, releases
    // only what this run created when a later step fails.
    direct_draw = nullptr;
    primary_surface = nullptr;
    back_surface = nullptr;
    direct_draw_palette = nullptr;
    direct_draw_clipper = nullptr;
    direct_input = nullptr;
    keyboard_device = nullptr;
    y_offset = 0;

    ddraw_library = LoadLibraryA(DDRAW_LIBRARY_NAME);
    if (!ddraw_library) {
        return -1;
    }
    dinput_library = LoadLibraryA(DINPUT_LIBRARY_NAME);
    if (!dinput_library) {
        return -1;
    }
    direct_draw = create_direct_draw(ddraw_library);
    if (!direct_draw) {
        return -1;
    }
    const auto input_create = entry_point<DirectInputCreateFn>(dinput_library, "DirectInputCreateA");
    if (!input_create ||
        FAILED(input_create(window_state.instance, DIRECTINPUT_VERSION_USED, &direct_input, nullptr)) ||
        !direct_input) {
        return -1;
    }

    // Set to the picture's size before create_window turns it into the outer frame.
    window_rect = {0, 0, window_state.width, window_state.height};
    if ((window_state.fullscreen ? create_fullscreen_window() : create_window()) != 0) {
        return -1;
    }
    if (create_surfaces() != 0 || choose_blitter() != 0) {
        return -1;
    }

    DWORD frequency = 0;
    if (FAILED(directx_get_monitor_frequency(direct_draw, &frequency))) {
        frequency = 0;
    }
    // 0 and 1 stand for the hardware's default rate, which is unknown here.
    if (gfx_state) {
        // The rate is stored only when above 1 and within int32_t range; otherwise 0 is stored.
        store_refresh_rate(gfx_state, frequency > 1 && frequency <= static_cast<DWORD>(INT32_MAX)
                                          ? static_cast<int32_t>(frequency)
                                          : 0);
    }
    SetForegroundWindow(window_state.window);

    // The keyboard comes last, and a failure to create or acquire it fails the whole set-up.
    return create_keyboard();
}

void directx_window_exit() {
    // The device is unacquired before its release, and DirectInput goes before DirectDraw.
    if (direct_input) {
        if (keyboard_device) {
            keyboard_device->Unacquire();
            release(keyboard_device);
        }
        release(direct_input);
    }
    if (direct_draw) {
        if (window_state.fullscreen && primary_surface) {
            // The picture goes black before the desktop returns.
            RECT picture = window_rect;
            OffsetRect(&picture, 0, y_offset);
            DDBLTFX fill;
            std::memset(&fill, 0, sizeof fill);
            fill.dwSize = sizeof fill;
            fill.dwFillColor = 0;
            // The fill covers only the picture's rows, offset by y_offset.
            primary_surface->Blt(&picture, nullptr, nullptr, DDBLT_COLORFILL, &fill);
        }
        release(primary_surface);
        // In full screen back_surface is the primary, already released just above, so only a
        // windowed back surface is released here.
        if (!window_state.fullscreen) {
            release(back_surface);
        }
        back_surface = nullptr;
        // The surface held its own references to these; ours go now.
        release(direct_draw_palette);
        release(direct_draw_clipper);
        if (window_state.fullscreen) {
            // The desktop's mode and the normal cooperative level return before the object goes.
            direct_draw->RestoreDisplayMode();
            direct_draw->SetCooperativeLevel(window_state.window, DDSCL_NORMAL);
        }
        release(direct_draw);
    }
    if (window_state.window) {
        DestroyWindow(window_state.window);
        window_state.window = nullptr;
    }
    // The libraries are freed only after every object they implement has been released.
    if (ddraw_library) {
        FreeLibrary(ddraw_library);
        ddraw_library = nullptr;
    }
    if (dinput_library) {
        FreeLibrary(dinput_library);
        dinput_library = nullptr;
    }
    window_state.blitter = nullptr;
}

void directx_paint() {
    // Full screen draws straight into the primary, so only a window needs the copy.
    if (window_state.fullscreen || !primary_surface || !back_surface) {
        return;
    }
    RECT destination;
    GetClientRect(window_state.window, &destination);
    POINT origin = {0, 0};
    // The primary covers the whole screen, so the client rectangle is moved to screen coordinates;
    // a client area of another size receives a stretched copy.
    ClientToScreen(window_state.window, &origin);
    OffsetRect(&destination, origin.x, origin.y);
    RECT source = {0, 0, window_state.width, window_state.height};
    primary_surface->Blt(&destination, back_surface, &source, DDBLT_WAIT, nullptr);
}

void directx_frame() {
    // A full-screen display that lost the focus is not drawn.
    if (window_state.is_active || !window_state.fullscreen) {
        if (primary_surface) {
            // Restore brings back surfaces whose memory was lost.
            primary_surface->Restore();
        }
        if (!window_state.fullscreen && back_surface) {
            back_surface->Restore();
        }
        if (window_state.is_palette_changed && direct_draw_palette) {
            // Applies all 256 staged entries at once, then clears the flag that set_palette
            // raised.
            direct_draw_palette->SetEntries(0, 0, 256, window_state.palette_entries);
            window_state.is_palette_changed = 0;
        }
        present_dirty_rows();
        directx_paint();
    }
    // Key states are read even while drawing is skipped.
    if (keyboard_device) {
        read_keyboard();
    }
}

void directx_update_thread(HANDLE start_event) {
    window_update_loop(start_event, directx_frame);
}

void directx_wait_vsync() {
    HMODULE library = nullptr;
    IDirectDraw2* held = hold_direct_draw(&library);
    if (!held) {
        // No display objects (a toggle that could set up neither state): pace by sleeping.
        sleep_vsync();
        return;
    }
    // The held reference keeps the object alive through the wait even if the update thread
    // rebuilds the display meanwhile.
    held->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    let_go_direct_draw(held, library);
}

HRESULT WINAPI directx_mode_callback(DDSURFACEDESC* mode, void* context) {
    ModeListContext* modes = static_cast<ModeListContext*>(context);
    const DDPIXELFORMAT& format = mode->ddpfPixelFormat;
    int32_t bits = static_cast<int32_t>(format.dwRGBBitCount);
    // 5-5-5 counts as 15 bits here too, matching surface_blit_format, so a request for 15 finds
    // those modes.
    if (bits == 16 && format.dwGBitMask == 0x3E0) {
        bits = 15;
    }
    if (bits != modes->depth) {
        return DDENUMRET_OK;
    }
    // The list grows by one entry per matching mode.
    void* grown = std::realloc(modes->list, (static_cast<size_t>(modes->number) + 1) * sizeof *modes->list);
    if (!grown) {
        return DDENUMRET_CANCEL;  // out of memory: the sizes found so far
    }
    modes->list = static_cast<int32_t*>(grown);
    // Width goes in the high 16 bits and height in the low ones: 640x480 gives 0x028001E0.
    modes->list[modes->number] = static_cast<int32_t>(mode->dwWidth << 16 | mode->dwHeight);
    ++modes->number;
    return DDENUMRET_OK;
}

int32_t* directx_fetch_modes(int32_t depth, int32_t* count) {
    ModeListContext modes = {depth, 0, nullptr};
    HMODULE library = nullptr;
    // Uses the running driver's object when one exists, otherwise a temporary object on a fresh
    // load of ddraw.dll.
    IDirectDraw2* held = hold_direct_draw(&library);
    if (!held) {
        library = LoadLibraryA(DDRAW_LIBRARY_NAME);
        if (!library) {
            return nullptr;
        }
        held = create_direct_draw(library);
        if (!held) {
            FreeLibrary(library);
            return nullptr;
        }
    }
    // A failed enumeration gives a null list and a count of 0, as does a depth with no modes.
    if (FAILED(held->EnumDisplayModes(DDEDM_STANDARDVGAMODES, nullptr, &modes, directx_mode_callback))) {
        std::free(modes.list);
        modes.list = nullptr;
        modes.number = 0;
    }
    // Releases either the held reference or the temporary object, and frees the library in both
    // cases.
    let_go_direct_draw(held, library);
    *count = modes.number;
    return modes.list;
}
