#include "runtime/runtime.h"

int32_t error_number = 0;

int32_t set_error_number(int32_t code) {
    error_number = code;
    return code;
}
