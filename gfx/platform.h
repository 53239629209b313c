// Operating-system services of the graphics core; one implementation per platform.
#pragma once

#include <cstdint>

// Compares two names without regard to case, as _stricmp does.
int32_t os_stricmp(const char* a, const char* b);

// Writes the program's full file name into buffer (at most size bytes, NUL-terminated when it
// fits) as GetModuleFileNameA does.
void os_program_path(char* buffer, int32_t size);
