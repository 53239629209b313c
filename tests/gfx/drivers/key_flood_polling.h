// What the driver tests of every platform do with a flood of keys: a program that polls the key
// ring while another thread posts keys as fast as the window system takes them, and the codes it
// finds waiting in the ring.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "gfx/input.h"

// The codes waiting in the key ring, oldest first, left where they are.
inline std::vector<int32_t> keys_in_ring() {
    std::vector<int32_t> keys;
    for (int32_t i = key_ring_read; i != key_ring_write; i = (i + 1) % KEY_RING_SIZE) {
        keys.push_back(key_ring[i]);
    }
    return keys;
}

struct PolledFlood {
    std::vector<int32_t> received;  // the codes the program read, in order
    double longest_wait_ms = 0;     // the longest that one poll waited for the lock
};

// Posts keys 0 .. count - 1 from a thread of their own with post(i), which is repeated while it
// returns false (the queue is full for now), and polls the ring meanwhile. Ends when every key
// has come, or when none has come for a while after the last was posted. Prints the keys posted
// and received and the longest wait.
template <typename Post>
PolledFlood poll_a_flood_of_keys(int32_t count, Post post) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int32_t> posted{0};
    std::thread poster([&] {
        for (int32_t i = 0; i < count; ++i) {
            while (!post(i)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            posted = i + 1;
        }
    });
    PolledFlood flood;
    Clock::duration longest_wait{};
    const Clock::time_point begin = Clock::now();
    Clock::time_point last_key = begin;
    while (static_cast<int32_t>(flood.received.size()) < count &&
           (posted < count || Clock::now() - last_key < std::chrono::seconds(3))) {
        const Clock::time_point before = Clock::now();
        const int32_t code = poll_key();
        longest_wait = std::max(longest_wait, Clock::now() - before);
        if (code != 0) {
            flood.received.push_back(code);
            last_key = Clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    poster.join();
    flood.longest_wait_ms = std::chrono::duration<double, std::milli>(longest_wait).count();
    std::printf("Key flood: %d keys posted, %d received in %.1f s; longest wait for the lock %.1f ms\n", posted.load(),
                static_cast<int32_t>(flood.received.size()),
                std::chrono::duration<double>(Clock::now() - begin).count(), flood.longest_wait_ms);
    return flood;
}
