// The wrapped allocator of the allocation_failures library: malloc, calloc and realloc counted,
// and the one a test names refused.
#include "tests/allocation_failures.h"

#include <cstddef>

namespace {

int32_t failing = 0;  // the allocation to refuse, counted from 1; 0 none
int32_t counted = 0;

// Counts an allocation; true when it is the one to refuse.
bool refuse() {
    if (failing == 0) {
        return false;
    }
    return ++counted == failing;
}

}  // namespace

void fail_nth_allocation(int32_t n) {
    failing = n;
    counted = 0;
}

int32_t allocations_counted() {
    return counted;
}

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);

void* __wrap_malloc(size_t size) {
    return refuse() ? nullptr : __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
    return refuse() ? nullptr : __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
    return refuse() ? nullptr : __real_realloc(block, size);
}
}
