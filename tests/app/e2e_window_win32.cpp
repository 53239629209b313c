// The end-to-end checker's window-system requests on Windows.
#include <windows.h>

#include <cstdio>

#include "tests/app/e2e_window.h"

namespace {

// FindWindowA matches any top-level window of this class, whatever its title, because the title
// argument is null.
constexpr char WINDOW_CLASS[] = "qzgfxclass_tileview";

HWND viewer_window() {
    return FindWindowA(WINDOW_CLASS, nullptr);
}

}  // namespace

int send_close() {
    const HWND window = viewer_window();
    if (!window) {
        std::printf("no viewer window\n");
        return 1;
    }
    // PostMessageA only queues the request and returns at once, so 0 means the request was queued,
    // not that the window has closed.
    return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}

int check_icon(const char* program) {
    // Loading as a data file maps the program's resources without running any of its code.
    const HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::printf("cannot open %s\n", program);
        return 2;
    }
    const bool found = FindResourceA(module, "QZ_PROGRAM_ICON", MAKEINTRESOURCEA(14)) != nullptr;  // RT_GROUP_ICON
    FreeLibrary(module);
    std::printf("icon resource QZ_PROGRAM_ICON %s\n", found ? "found" : "missing");
    return found ? 0 : 1;
}
