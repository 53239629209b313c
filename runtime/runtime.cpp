// Start-up, shutdown, exit handlers and the process-wide error number.
#include "runtime/runtime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "runtime/platform.h"

int32_t error_number = 0;
void* console_input_handle = nullptr;
void* console_output_handle = nullptr;

void runtime_init(int argc, char** argv) {
    (void)argc;
    (void)argv;
    error_number = 0;
    platform_ops.set_float_control();
    console_input_handle = platform_ops.std_input_handle();
    console_output_handle = platform_ops.std_output_handle();
}

void runtime_end(int32_t status) {
    std::exit(status);
}

int32_t set_error_number(int32_t code) {
    error_number = code;
    return code;
}

int32_t get_error_number() {
    return error_number;
}

void register_exit_handler(void (*handler)()) {
    if (handler != nullptr) {
        std::atexit(handler);
    }
}

int32_t round_to_int(double value) {
    // Round half to even whatever the current rounding mode: floor, then decide on the
    // fraction, which is exact for every double.
    double whole = std::floor(value);
    double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    // Out of range (and NaN) gives the integer-indefinite value, as the x87 conversion does.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(whole);
}
