// Start-up, shutdown and the process-wide error number.
#pragma once

#include <cstdint>

// Outcome codes shared by every runtime and graphics operation.
enum : int32_t {
    ERROR_NONE = 0,
    ERROR_ILLEGAL_CALL = 1,  // bad argument, no mode, facility missing
    ERROR_FILE_NOT_OPENED = 2,
    ERROR_FILE_NOT_READ = 3,  // short read or unsupported format
    ERROR_OUT_OF_MEMORY = 4,
};

extern int32_t error_number;

// Standard input and output of the process, obtained once by runtime_init.
extern void* console_input_handle;
extern void* console_output_handle;

void runtime_init(int argc, char** argv);
[[noreturn]] void runtime_end(int32_t status);

int32_t set_error_number(int32_t code);
int32_t get_error_number();

void register_exit_handler(void (*handler)());

// The default conversion of a floating value to an integer: round to nearest, ties to even.
int32_t round_to_int(double value);
