// Whether a window class is registered in this program: a driver registers its class when it
// starts and must take it away again when it stops.
#pragma once

#include <windows.h>

inline bool class_registered(const char* name) {
    WNDCLASSA info;
    return GetClassInfoA(GetModuleHandleA(nullptr), name, &info) != 0;
}
