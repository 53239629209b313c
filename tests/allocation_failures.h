// Allocations that fail when a test says so, for the tests of what the code does when memory
// runs out. A test program linked with the allocation_failures library has every malloc, calloc
// and realloc of the code linked into it (the product's included) pass through here.
#pragma once

#include <cstdint>

// From now on the n-th allocation fails, once, and every other succeeds; 0: none fails. Counting
// starts afresh.
void fail_nth_allocation(int32_t n);
// The allocations asked for since the last fail_nth_allocation.
int32_t allocations_counted();

// Runs `operation` with its first, second, third... allocation failing in turn, until a run needs
// fewer allocations than the one meant to fail (every allocation of it succeeded); calls
// check(n, result) after each run, with no allocation failing, and returns the number of runs
// in which an allocation failed.
template <typename Operation, typename Check>
int32_t fail_each_allocation_in_turn(Operation operation, Check check) {
    for (int32_t n = 1;; ++n) {
        fail_nth_allocation(n);
        const auto result = operation();
        const bool failed = allocations_counted() >= n;
        fail_nth_allocation(0);
        check(failed ? n : 0, result);
        if (!failed) {
            return n - 1;
        }
    }
}
