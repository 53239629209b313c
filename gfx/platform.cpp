// Operating-system services of the graphics core.
#include "gfx/platform.h"

#ifdef _WIN32

#include <windows.h>

#include <cstring>

int32_t os_stricmp(const char* a, const char* b) {
    return _stricmp(a, b);
}

void os_program_path(char* buffer, int32_t size) {
    // A file name that does not fit comes back cut off with n equal to size, so n is clamped to
    // leave room for the terminator.
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, static_cast<DWORD>(size));
    if (n >= static_cast<DWORD>(size)) {
        n = static_cast<DWORD>(size) - 1;
    }
    buffer[n] = 0;
}

#else

#include <strings.h>
#include <unistd.h>

int32_t os_stricmp(const char* a, const char* b) {
    return strcasecmp(a, b);
}

void os_program_path(char* buffer, int32_t size) {
    // readlink writes no terminator and returns -1 on failure, which leaves an empty name; a
    // result that fills the buffer is cut to size - 1 bytes.
    ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
    if (n < 0) {
        n = 0;
    }
    if (n >= size) {
        n = size - 1;
    }
    buffer[n] = 0;
}

#endif
