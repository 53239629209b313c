// The DirectX display driver: the framebuffer presented through DirectDraw, full screen in a
// display mode of its own choosing or in a window through an off-screen surface, and the
// keyboard read through DirectInput. ddraw.dll and dinput.dll are loaded at run time.
#pragma once

#include <windows.h>
// The platform's COM declarations of DirectDraw and DirectInput.
#include <ddraw.h>
#include <dinput.h>

#include <cstdint>

#include "gfx/drivers/driver.h"

extern const DisplayDriver directx_driver;

// The interface identifiers the driver asks for, with their published values.
extern "C" const GUID IID_IDirectDraw2;
extern "C" const GUID GUID_Key;
extern "C" const GUID GUID_SysKeyboard;

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID* driver, IDirectDraw** direct_draw, IUnknown* outer);
using DirectInputCreateFn = HRESULT(WINAPI*)(HINSTANCE instance, DWORD version, IDirectInputA** direct_input,
                                             IUnknown* outer);

constexpr DWORD DIRECTINPUT_VERSION_USED = 0x0300;
constexpr int32_t KEY_DEVICE_BYTES = 256;
constexpr DWORD DIRECTX_WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD DIRECTX_FULLSCREEN_STYLE = WS_POPUP | WS_VISIBLE;
constexpr DWORD DIRECTX_FULLSCREEN_LEVEL = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT;

// Driver state beside the window record. Everything is made and released by the update thread.
extern HMODULE ddraw_library;
extern HMODULE dinput_library;
extern IDirectDraw2* direct_draw;
extern IDirectDrawSurface* primary_surface;
extern IDirectDrawSurface* back_surface;         // the primary itself in full screen
extern IDirectDrawPalette* direct_draw_palette;  // 8-bit displays only
extern IDirectDrawClipper* direct_draw_clipper;  // windows only
extern IDirectInputA* direct_input;
extern IDirectInputDeviceA* keyboard_device;
extern RECT window_rect;  // (0, 0, width, height); grown to the outer size in a window
extern int32_t y_offset;  // display rows above the picture in full screen
extern DIDATAFORMAT keyboard_format;
extern DIOBJECTDATAFORMAT key_object_formats[KEY_DEVICE_BYTES];

// Reads the monitor's refresh rate from the DirectDraw object (IDirectDraw2::GetMonitorFrequency).
// Tests put a stand-in here to give the answers of other displays.
extern HRESULT (*directx_get_monitor_frequency)(IDirectDraw2* object, DWORD* frequency);

int32_t directx_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                     int32_t flags);
void directx_wait_vsync();
int32_t* directx_fetch_modes(int32_t depth, int32_t* count);
// The context of directx_mode_callback: the depth asked for and the sizes found so far.
struct ModeListContext {
    int32_t depth;
    int32_t number;
    int32_t* list;  // grown with realloc
};
HRESULT WINAPI directx_mode_callback(DDSURFACEDESC* mode, void* context);

// The driver's window routines, run on the update thread.
int32_t directx_window_init();
void directx_window_exit();
void directx_paint();
void directx_update_thread(HANDLE start_event);
// One frame of the update thread, run with the lock held.
void directx_frame();

// The next standard display height strictly above this one, or 0 when there is none.
int32_t next_mode_height(int32_t height);
// The depth tried when a display mode is refused at this one, or 0 when there is none.
int32_t alternative_depth(int32_t depth);

// Sets a display mode: 0 on success. The search below calls it for each mode it tries.
using DisplayModeSetter = int32_t (*)(void* context, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                                      uint32_t flags);
// Looks for a full-screen display mode of this width, starting at this height at the requested
// depth and then its alternative, and going up through the standard heights. Returns 0 and
// stores the display rows above the centred picture in *offset, or returns -1 when no mode was
// set.
int32_t find_display_mode(int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                          DisplayModeSetter set_mode, void* context, int32_t* offset);

// How the blitters must write into a surface of this pixel format.
struct SurfaceBlitFormat {
    int32_t bits;     // destination bits: 8, 15, 16, 24 or 32
    int32_t red_low;  // -1 when red lies in the lowest field
};
SurfaceBlitFormat surface_blit_format(const DDPIXELFORMAT& format);

// The keyboard data format: 256 optional buttons, key i at byte i.
void build_keyboard_format();
