#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

TEST(DecodeTerminalKey, TurnsSequencesIntoExtendedKeys) {
    struct Case {
        std::string input;
        int32_t complete;
        int32_t used;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"a", 0, 1, {'a'}},
        {"ab", 0, 1, {'a'}},
        {"\n", 0, 1, {13}},
        {"\r", 0, 1, {13}},
        {"\x7f", 0, 1, {8}},
        {std::string(1, '\0'), 0, 1, {0x00, 0x03}},  // Ctrl+@, as the console gives it
        {std::string("\0q", 2), 0, 1, {0x00, 0x03}},
        {"\x1b[A", 0, 3, {0xE0, 0x48}},
        {"\x1b[B", 0, 3, {0xE0, 0x50}},
        {"\x1b[C", 0, 3, {0xE0, 0x4D}},
        {"\x1b[Dq", 0, 3, {0xE0, 0x4B}},
        {"\x1bOA", 0, 3, {0xE0, 0x48}},
        {"\x1b[H", 0, 3, {0xE0, 0x47}},
        {"\x1bOF", 0, 3, {0xE0, 0x4F}},
        {"\x1b[1~", 0, 4, {0xE0, 0x47}},
        {"\x1b[4~", 0, 4, {0xE0, 0x4F}},
        {"\x1b[2~", 0, 4, {0xE0, 0x52}},
        {"\x1b[3~", 0, 4, {0xE0, 0x53}},
        {"\x1b[5~", 0, 4, {0xE0, 0x49}},
        {"\x1b[6~", 0, 4, {0xE0, 0x51}},
        {"\x1bOP", 0, 3, {0xE0, 0x3B}},
        {"\x1bOS", 0, 3, {0xE0, 0x3E}},
        {"\x1b[[A", 0, 4, {0xE0, 0x3B}},
        {"\x1b[15~", 0, 5, {0xE0, 0x3F}},
        {"\x1b[21~", 0, 5, {0xE0, 0x44}},
        {"\x1b[23~", 0, 5, {0xE0, 0x85}},
        {"\x1b[24~", 0, 5, {0xE0, 0x86}},
        {"\x1b[1;5C", 0, 6, {0xE0, 0x4D}},  // with a modifier
        {"\x1b[3;2~", 0, 6, {0xE0, 0x53}},
        {"\x1b[99~", 0, 5, {}},  // a sequence that names no key is dropped
        {"\x1b[Z", 0, 3, {}},
        {"\x1b", 0, 0, {}},    // may be the start of a sequence
        {"\x1b", 1, 1, {27}},  // nothing followed: the Escape key
        {"\x1b[", 0, 0, {}},
        {"\x1b[", 1, 1, {27}},
        {"\x1b[12", 0, 0, {}},
        {"\x1bO", 1, 1, {27}},
        {"\x1bx", 0, 1, {27}},  // Escape, then x on its own
        {"\x1bOz", 0, 1, {27}},
        {"\x1b\x1b[A", 0, 1, {27}},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {0xAA, 0xAA};
        int32_t out_count = -1;
        int32_t used = decode_terminal_key(reinterpret_cast<const uint8_t*>(c.input.data()),
                                           static_cast<int32_t>(c.input.size()), c.complete, out, &out_count);
        std::string shown;
        for (char ch : c.input) {
            shown += ch == 0x1b ? std::string("ESC") : std::string(1, ch);
        }
        EXPECT_EQ(used, c.used) << shown;
        EXPECT_EQ(std::vector<uint8_t>(out, out + (out_count > 0 ? out_count : 0)), c.out) << shown;
    }
    uint8_t out[2];
    int32_t out_count = -1;
    EXPECT_EQ(decode_terminal_key(nullptr, 0, 1, out, &out_count), 0);
    EXPECT_EQ(out_count, 0);
}

std::string take_key_string() {
    StringDesc* s = console_key_string();
    std::string text = s->data ? std::string(s->data, s->length & STRING_LENGTH_MASK) : std::string();
    release_temp_string(s);
    return text;
}

// The host console reading a pipe on standard input, up to its end.
TEST(PosixConsole, ReadsKeysFromStandardInput) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int saved_stdin = dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin, 0);
    ASSERT_EQ(dup2(pipe_fds[0], STDIN_FILENO), STDIN_FILENO);
    close(pipe_fds[0]);
    const char input[] = "\x1b[Dq\x1bOP\n\0z\x1b";
    ASSERT_EQ(write(pipe_fds[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
    close(pipe_fds[1]);

    EXPECT_NE(console_key_hit(), 0);
    EXPECT_EQ(take_key_string(), "\xFF\x4B");
    EXPECT_EQ(take_key_string(), "q");
    EXPECT_EQ(console_wait_key(), 0x3B);
    EXPECT_EQ(console_wait_key(), 13);
    EXPECT_EQ(take_key_string(), std::string("\xFF\x03", 2));  // Ctrl+@ leaves the next key alone
    EXPECT_EQ(console_wait_key(), 'z');
    EXPECT_EQ(console_wait_key(), 27);
    // The input has ended: no key is waiting and none will come.
    EXPECT_EQ(console_key_hit(), 0);
    EXPECT_EQ(take_key_string(), "");
    EXPECT_EQ(console_wait_key(), -1);
    EXPECT_EQ(temp_string_pool.in_use, 0);

    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
}

// Waiting for a fresh key ends once standard input has ended, after the keys still in it.
TEST(PosixConsole, SleepForAKeyReturnsWhenStandardInputHasEnded) {
    EXPECT_EXIT(
        {
            int pipe_fds[2];
            if (pipe(pipe_fds) != 0 || dup2(pipe_fds[0], STDIN_FILENO) != STDIN_FILENO ||
                write(pipe_fds[1], "ab", 2) != 2) {
                std::_Exit(2);
            }
            close(pipe_fds[1]);
            alarm(10);  // a wait that never ends fails the test instead of hanging it
            sleep_ms(-1);
            std::_Exit(console_key_hit() == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PosixConsole, HasNoWindowNoMouseAndNoHeldKeys) {
    runtime_init(0, nullptr);
    EXPECT_EQ(console_window(), nullptr);
    EXPECT_EQ(console_is_key_down(75), 0);
    int32_t x = 0, y = 0, wheel = 0, buttons = 0;
    set_error_number(0);
    EXPECT_EQ(console_get_mouse(&x, &y, &wheel, &buttons), 1);
    EXPECT_EQ(get_error_number(), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(wheel, -1);
    EXPECT_EQ(buttons, -1);
}

}  // namespace
