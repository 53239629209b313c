// A display driver for tests: records every slot call and starts or refuses as a test says.
// Up to three recording drivers can stand in driver_list at once, in place of the product's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/drivers/driver.h"

struct DriverCall {
    int32_t driver;    // index of the recording driver (0..2)
    std::string slot;  // "init", "exit", "lock", "unlock", "set_palette", "wait_vsync", ...
    std::vector<int32_t> args;
    std::string text;  // the title of init and set_window_title
};

constexpr int32_t RECORDING_DRIVER_COUNT = 3;

struct RecordingDriverSetup {
    std::string name = "Test";
    bool has_flip = false;
    bool has_fetch_modes = false;
    // Decides whether init (flags, refresh rate) starts; the default starts always.
    std::function<bool(int32_t flags, int32_t refresh_rate)> accepts;
    int32_t refresh_rate = 0;  // stored into GfxState by a successful init, as a driver does
    // get_mouse answers: result and the four values it fills on success.
    int32_t mouse_result = 0;
    int32_t mouse[4] = {0, 0, 0, 0};
    // Called after each call of this driver is logged, so a test can act at that moment (post
    // a key from a lock, look at the state during exit, ...).
    std::function<void(const DriverCall& call)> on_call;
};

// The calls made so far, in order, by all recording drivers.
extern std::vector<DriverCall> driver_calls;

// Puts the recording drivers described by `setups` (at most three, in order) into driver_list
// and clears the log. The destructor sets mode 0 and restores the product's list.
struct RecordingDrivers {
    explicit RecordingDrivers(std::vector<RecordingDriverSetup> setups = {RecordingDriverSetup{}});
    ~RecordingDrivers();
    RecordingDrivers(const RecordingDrivers&) = delete;
    RecordingDrivers& operator=(const RecordingDrivers&) = delete;

    RecordingDriverSetup setups[RECORDING_DRIVER_COUNT];
    const DisplayDriver* saved_list[DRIVER_LIST_CAPACITY];
};

// The calls of one slot (optionally of one driver), in order.
std::vector<DriverCall> calls_of(const std::string& slot, int32_t driver = -1);
// Slot names in call order, skipping set_palette (every palette reset makes 256 of them).
std::vector<std::string> call_sequence();
