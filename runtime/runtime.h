/// @file
/// Start-up, shutdown and the process-wide error number.
#pragma once

#include <cstdint>

/// Outcome codes shared by every runtime and graphics operation. An operation that fails stores
/// its code in #error_number and returns the same code.
enum : int32_t {
    ERROR_NONE = 0,             ///< Success.
    ERROR_ILLEGAL_CALL = 1,     ///< Illegal function call: a bad argument, no mode, a facility missing.
    ERROR_FILE_NOT_OPENED = 2,  ///< A file could not be opened.
    ERROR_FILE_NOT_READ = 3,    ///< A file was cut short or is not in a supported format.
    ERROR_OUT_OF_MEMORY = 4,    ///< Memory ran out.
};

/// The outcome of the last operation that reported one (one of the ERROR_ codes); 0 at start.
/// Nothing resets it between operations. A plain process-wide variable, not per thread.
extern int32_t error_number;

/// Standard input of the process, obtained once by runtime_init().
extern void* console_input_handle;
/// Standard output of the process, obtained once by runtime_init().
extern void* console_output_handle;

/// Starts the runtime; the first call of a program's main. Sets floating-point conversions to
/// round to nearest with ties to even, clears #error_number and takes the standard handles.
/// @param argc The program's argument count (accepted, not used).
/// @param argv The program's argument vector (accepted, not used).
void runtime_init(int argc, char** argv);
/// Ends the program: runs the exit handlers (newest first; with a graphics mode set they include
/// graphics_exit(), which closes the window and leaves the mode) and exits with @p status.
/// @param status The process exit code.
[[noreturn]] void runtime_end(int32_t status);

/// Stores a code in #error_number, so that an operation can end with `return set_error_number(code)`.
/// @param code One of the ERROR_ codes.
/// @return @p code.
int32_t set_error_number(int32_t code);
/// Reads #error_number.
/// @return The outcome code of the last operation that reported one.
int32_t get_error_number();

/// Registers a function to run when the program ends through runtime_end() or `exit`; handlers
/// run newest first. A null handler is ignored.
/// @param handler The function to run.
void register_exit_handler(void (*handler)());

/// Converts a floating value to an integer the library's way: round to nearest, ties to even
/// (2.5 gives 2, 3.5 gives 4).
/// @param value The value to convert.
/// @return The rounded value; INT32_MIN when it is out of range or not a number.
int32_t round_to_int(double value);
