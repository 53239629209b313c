/*
 * Records every call made to up to three drivers in driver_calls, in order. RecordingDrivers saves
 * driver_list, builds one DisplayDriver per index from the templated functions, and puts them in
 * the list; its destructor ends the mode and puts the saved list back. Each function goes through
 * record, which also calls the setup's on_call hook. init and get_mouse answer from their setup.
 * calls_of and call_sequence filter the record afterwards.
 */
#include "tests/gfx/recording_driver.h"

#include <cstring>

#include "gfx/state.h"

std::vector<DriverCall> driver_calls;

namespace {

// The setups that the driver functions read; the constructor sets it and the destructor clears it.
RecordingDrivers* active = nullptr;
DisplayDriver records[RECORDING_DRIVER_COUNT];

// The driver index and slot name say which function was called; a null text is stored as an empty
// string.
void record(int32_t driver, const char* slot, std::vector<int32_t> args = {}, const char* text = nullptr) {
    driver_calls.push_back(DriverCall{driver, slot, std::move(args), text ? text : ""});
    if (active && active->setups[driver].on_call) {
        // The hook gets a copy, because it may record further calls, and the push_back could then
        // move the element that back() referred to.
        const DriverCall call = driver_calls.back();
        active->setups[driver].on_call(call);
    }
}

template <int I>
int32_t rec_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags) {
    // Recorded before the accepts check, so a refused start still shows in the calls.
    record(I, "init", {width, height, depth, refresh_rate, flags}, title);
    const RecordingDriverSetup& setup = active->setups[I];
    // The setup's accepts hook decides, from the flags and refresh rate, whether this driver
    // refuses the mode.
    if (setup.accepts && !setup.accepts(flags, refresh_rate)) {
        return -1;
    }
    // A nonzero setup rate overrides gfx_state's refresh rate, but only when there is a graphics
    // state to write to.
    if (gfx_state && setup.refresh_rate) {
        gfx_state->refresh_rate = setup.refresh_rate;
    }
    return 0;
}
template <int I>
void rec_exit() {
    record(I, "exit");
}
template <int I>
void rec_lock() {
    record(I, "lock");
}
template <int I>
void rec_unlock() {
    record(I, "unlock");
}
template <int I>
void rec_set_palette(int32_t index, int32_t red, int32_t green, int32_t blue) {
    record(I, "set_palette", {index, red, green, blue});
}
template <int I>
void rec_wait_vsync() {
    record(I, "wait_vsync");
}
template <int I>
int32_t rec_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    record(I, "get_mouse");
    const RecordingDriverSetup& setup = active->setups[I];
    // Any nonzero mouse_result is returned as it is, and the outputs are left unwritten.
    if (setup.mouse_result != 0) {
        return setup.mouse_result;
    }
    *x = setup.mouse[0];
    *y = setup.mouse[1];
    *wheel = setup.mouse[2];
    *buttons = setup.mouse[3];
    return 0;
}
template <int I>
void rec_set_mouse(int32_t x, int32_t y, int32_t cursor) {
    record(I, "set_mouse", {x, y, cursor});
}
template <int I>
void rec_set_window_title(const char* title) {
    record(I, "set_window_title", {}, title);
}
// Reports no modes at all: the count is set to 0 and the list is null.
template <int I>
int32_t* rec_fetch_modes(int32_t depth, int32_t* count) {
    record(I, "fetch_modes", {depth});
    *count = 0;
    return nullptr;
}
template <int I>
void rec_flip() {
    record(I, "flip");
}

template <int I>
DisplayDriver make_record(const RecordingDriverSetup& setup) {
    DisplayDriver d{};
    // The name points into the setup's string, so it is valid only as long as that setup lives
    // unchanged.
    d.name = setup.name.c_str();
    d.init = rec_init<I>;
    d.exit = rec_exit<I>;
    d.lock = rec_lock<I>;
    d.unlock = rec_unlock<I>;
    d.set_palette = rec_set_palette<I>;
    d.wait_vsync = rec_wait_vsync<I>;
    d.get_mouse = rec_get_mouse<I>;
    d.set_mouse = rec_set_mouse<I>;
    d.set_window_title = rec_set_window_title<I>;
    // Left null unless the setup asks for it, so tests can cover drivers that lack these slots.
    d.fetch_modes = setup.has_fetch_modes ? rec_fetch_modes<I> : nullptr;
    d.flip = setup.has_flip ? rec_flip<I> : nullptr;
    return d;
}

}  // namespace

RecordingDrivers::RecordingDrivers(std::vector<RecordingDriverSetup> list) {
    std::memcpy(saved_list, driver_list, sizeof saved_list);
    // Setups beyond RECORDING_DRIVER_COUNT are ignored; the unused ones keep their defaults.
    for (int32_t i = 0; i < RECORDING_DRIVER_COUNT && i < static_cast<int32_t>(list.size()); ++i) {
        setups[i] = list[i];
    }
    active = this;
    records[0] = make_record<0>(setups[0]);
    records[1] = make_record<1>(setups[1]);
    records[2] = make_record<2>(setups[2]);
    // Only as many list entries as setups were given point at the records; all the others are
    // null, so the mode code sees no other driver.
    for (int32_t i = 0; i < DRIVER_LIST_CAPACITY; ++i) {
        driver_list[i] = i < static_cast<int32_t>(list.size()) && i < RECORDING_DRIVER_COUNT ? &records[i] : nullptr;
    }
    // Cleared last, so each test starts with an empty record.
    driver_calls.clear();
}

RecordingDrivers::~RecordingDrivers() {
    // The mode ends while the recording drivers are still in the list, so its exit calls reach
    // them before the saved list is restored.
    set_screen_mode(0, 0, 0, 0, 0);
    std::memcpy(driver_list, saved_list, sizeof saved_list);
    active = nullptr;
}

std::vector<DriverCall> calls_of(const std::string& slot, int32_t driver) {
    std::vector<DriverCall> result;
    for (const DriverCall& call : driver_calls) {
        // A negative driver index matches calls from every driver.
        if (call.slot == slot && (driver < 0 || call.driver == driver)) {
            result.push_back(call);
        }
    }
    return result;
}

std::vector<std::string> call_sequence() {
    std::vector<std::string> result;
    for (const DriverCall& call : driver_calls) {
        // Palette calls are left out, so the sequence shows the order of the other calls without
        // hundreds of palette entries in between.
        if (call.slot != "set_palette") {
            result.push_back(call.slot);
        }
    }
    return result;
}
