// Operating-system services of the graphics core.
#include "gfx/platform.h"

#ifdef _WIN32

#include <windows.h>

#include <cstring>

int32_t os_stricmp(const char* a, const char* b) {
    return _stricmp(a, b);
}

void os_program_path(char* buffer, int32_t size) {
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, static_cast<DWORD>(size));
    if (n >= static_cast<DWORD>(size)) {
        n = static_cast<DWORD>(size) - 1;
    }
    buffer[n] = 0;
}

#else

#include <strings.h>
#include <unistd.h>

#include "gfx/screen_info.h"

int32_t os_stricmp(const char* a, const char* b) {
    return strcasecmp(a, b);
}

void os_program_path(char* buffer, int32_t size) {
    ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
    if (n < 0) {
        n = 0;
    }
    if (n >= size) {
        n = size - 1;
    }
    buffer[n] = 0;
}

// The host build has no window system: there is no desktop to describe.
void get_desktop_info(int32_t* width, int32_t* height, int32_t* bits_per_pixel, int32_t* refresh_rate) {
    *width = 0;
    *height = 0;
    *bits_per_pixel = 0;
    *refresh_rate = 0;
}

#endif
