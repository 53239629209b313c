// The host side of the console seam: terminal escape sequences decoded into console key bytes,
// keys read from standard input up to its end, and what the host console does not have.
#include <gtest/gtest.h>
#include <sys/wait.h>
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

// Runs `reads` in a child process whose standard input is a pipe holding `input`, and returns
// what it saw. The terminal input state latches the end of the input for the rest of a process,
// so the reads happen in a process of their own and the test can run again in this one.
std::vector<std::string> read_in_child(const std::string& input, std::vector<std::string> (*reads)()) {
    int input_pipe[2];
    int report_pipe[2];
    if (pipe(input_pipe) != 0 || pipe(report_pipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    // The input fits the pipe's buffer: it is all there, and ended, before the child reads.
    if (write(input_pipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ADD_FAILURE() << "the input did not fit the pipe";
    }
    close(input_pipe[1]);
    const pid_t child = fork();
    if (child == 0) {
        close(report_pipe[0]);
        if (dup2(input_pipe[0], STDIN_FILENO) != STDIN_FILENO) {
            std::_Exit(2);
        }
        close(input_pipe[0]);
        // Each entry as its length and its bytes.
        std::string report;
        for (const std::string& seen : reads()) {
            report += std::to_string(seen.size()) + ":" + seen;
        }
        const ssize_t written = write(report_pipe[1], report.data(), report.size());
        std::_Exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    close(input_pipe[0]);
    close(report_pipe[1]);
    std::string report;
    char buffer[256];
    ssize_t got;
    while ((got = read(report_pipe[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(got));
    }
    close(report_pipe[0]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading process ended with " << status;
    std::vector<std::string> seen;
    for (size_t at = 0; at < report.size();) {
        const size_t colon = report.find(':', at);
        if (colon == std::string::npos) {
            break;
        }
        const size_t length = std::stoul(report.substr(at, colon - at));
        seen.push_back(report.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return seen;
}

// The host console reading a pipe on standard input, up to its end.
TEST(PosixConsole, ReadsKeysFromStandardInput) {
    const std::string input("\x1b[Dq\x1bOP\n\0z\x1b", 11);
    const std::vector<std::string> seen = read_in_child(input, [] {
        std::vector<std::string> seen;
        seen.push_back(console_key_hit() != 0 ? "key waiting" : "no key");
        seen.push_back(take_key_string());
        seen.push_back(take_key_string());
        seen.push_back(std::to_string(console_wait_key()));
        seen.push_back(std::to_string(console_wait_key()));
        seen.push_back(take_key_string());  // Ctrl+@ leaves the next key alone
        seen.push_back(std::to_string(console_wait_key()));
        seen.push_back(std::to_string(console_wait_key()));
        // The input has ended: no key is waiting and none will come.
        seen.push_back(console_key_hit() != 0 ? "key waiting" : "no key");
        seen.push_back(take_key_string());
        seen.push_back(std::to_string(console_wait_key()));
        seen.push_back("temporaries in use: " + std::to_string(temp_string_pool.in_use));
        return seen;
    });
    const std::vector<std::string> expected = {
        "key waiting", "\xFF\x4B", "q",  std::to_string(0x3B),   "13", std::string("\xFF\x03", 2), "122", "27",
        "no key",      "",         "-1", "temporaries in use: 0"};
    EXPECT_EQ(seen, expected);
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
