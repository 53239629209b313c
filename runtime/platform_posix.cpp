// The runtime's operating-system seam on a POSIX host. The console is the terminal on
// standard input and output: keys are read without echo or line buffering, and the escape
// sequences of the cursor, editing and function keys become the console's extended-key bytes
// (0xE0 and the key's code). There is no console window (no focus, no held-key test) and no
// console mouse. The clock is CLOCK_MONOTONIC.
#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/platform.h"

namespace {

constexpr uint8_t KEY_ESCAPE = 0x1B;
constexpr uint8_t EXTENDED_PREFIX = 0xE0;
constexpr int32_t ESCAPE_WAIT_MS = 25;  // how long the rest of an escape sequence may take
constexpr int32_t CURSOR_REPORT_WAIT_MS = 20;
constexpr int32_t CURSOR_REPORT_TRIES = 10;

// Extended codes of the keys a terminal sends as sequences, and of Ctrl+@.
constexpr uint8_t CODE_CTRL_AT = 0x03;
constexpr uint8_t CODE_F1 = 0x3B;
constexpr uint8_t CODE_F6 = 0x40;
constexpr uint8_t CODE_F11 = 0x85;
constexpr uint8_t CODE_F12 = 0x86;
constexpr uint8_t CODE_HOME = 0x47;
constexpr uint8_t CODE_UP = 0x48;
constexpr uint8_t CODE_PAGE_UP = 0x49;
constexpr uint8_t CODE_LEFT = 0x4B;
constexpr uint8_t CODE_RIGHT = 0x4D;
constexpr uint8_t CODE_END = 0x4F;
constexpr uint8_t CODE_DOWN = 0x50;
constexpr uint8_t CODE_PAGE_DOWN = 0x51;
constexpr uint8_t CODE_INSERT = 0x52;
constexpr uint8_t CODE_DELETE = 0x53;

// Final letters of ESC [ ... x and ESC O x.
uint8_t letter_code(uint8_t letter) {
    switch (letter) {
        case 'A':
            return CODE_UP;
        case 'B':
            return CODE_DOWN;
        case 'C':
            return CODE_RIGHT;
        case 'D':
            return CODE_LEFT;
        case 'H':
            return CODE_HOME;
        case 'F':
            return CODE_END;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return static_cast<uint8_t>(CODE_F1 + (letter - 'P'));
        default:
            return 0;
    }
}

// The number of ESC [ n ~.
uint8_t tilde_code(int32_t number) {
    switch (number) {
        case 1:
        case 7:
            return CODE_HOME;
        case 2:
            return CODE_INSERT;
        case 3:
            return CODE_DELETE;
        case 4:
        case 8:
            return CODE_END;
        case 5:
            return CODE_PAGE_UP;
        case 6:
            return CODE_PAGE_DOWN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<uint8_t>(CODE_F1 + (number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<uint8_t>(CODE_F6 + (number - 17));
        case 23:
            return CODE_F11;
        case 24:
            return CODE_F12;
        default:
            return 0;
    }
}

int32_t emit_key(uint8_t code, int32_t used, uint8_t* out, int32_t* out_count) {
    if (code != 0) {
        out[0] = EXTENDED_PREFIX;
        out[1] = code;
        *out_count = 2;
    }
    return used;
}

int32_t lone_escape(uint8_t* out, int32_t* out_count) {
    out[0] = KEY_ESCAPE;
    *out_count = 1;
    return 1;
}

}  // namespace

int32_t decode_terminal_key(const uint8_t* bytes, int32_t count, int32_t complete, uint8_t* out, int32_t* out_count) {
    *out_count = 0;
    if (count <= 0) {
        return 0;
    }
    uint8_t first = bytes[0];
    if (first == 0) {
        // Ctrl+@ (also Ctrl+Space, Ctrl+2): a lone 0 would read as the prefix of an extended
        // key and swallow the next key, or block waiting for one. The console gives the
        // extended code 3 for this key.
        out[0] = 0;
        out[1] = CODE_CTRL_AT;
        *out_count = 2;
        return 1;
    }
    if (first != KEY_ESCAPE) {
        out[0] = first == '\n' ? '\r' : first == 0x7F ? 0x08 : first;
        *out_count = 1;
        return 1;
    }
    // Whatever cannot be the start of a known sequence is an Escape key of its own; the bytes
    // after it are then read as ordinary keys.
    if (count < 2) {
        return complete ? lone_escape(out, out_count) : 0;
    }
    if (bytes[1] == 'O') {
        if (count < 3) {
            return complete ? lone_escape(out, out_count) : 0;
        }
        uint8_t code = letter_code(bytes[2]);
        return code != 0 ? emit_key(code, 3, out, out_count) : lone_escape(out, out_count);
    }
    if (bytes[1] != '[') {
        return lone_escape(out, out_count);
    }
    if (count >= 3 && bytes[2] == '[') {
        // The Linux console's F1..F5: ESC [ [ A..E.
        if (count < 4) {
            return complete ? lone_escape(out, out_count) : 0;
        }
        uint8_t letter = bytes[3];
        if (letter < 'A' || letter > 'E') {
            return lone_escape(out, out_count);
        }
        return emit_key(static_cast<uint8_t>(CODE_F1 + (letter - 'A')), 4, out, out_count);
    }
    // ESC [ parameters intermediates final; only the first parameter matters (the others
    // carry modifier keys).
    int32_t i = 2;
    int32_t number = 0;
    bool in_first = true;
    while (i < count && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
        if (bytes[i] >= '0' && bytes[i] <= '9') {
            if (in_first && number < 1000) {
                number = number * 10 + (bytes[i] - '0');
            }
        } else {
            in_first = false;
        }
        i++;
    }
    while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x2F) {
        i++;
    }
    if (i >= count) {
        return complete ? lone_escape(out, out_count) : 0;
    }
    uint8_t final = bytes[i];
    if (final < 0x40 || final > 0x7E) {
        return lone_escape(out, out_count);
    }
    return emit_key(final == '~' ? tilde_code(number) : letter_code(final), i + 1, out, out_count);
}

namespace {

// Terminal input: bytes read but not yet decoded, and decoded key bytes not yet taken.
struct TerminalInput {
    int32_t set_up;
    int32_t is_tty;
    int32_t at_end;  // no further input can come
    termios saved;
    uint8_t raw[256];
    int32_t raw_count;
    uint8_t keys[64];
    int32_t key_head;
    int32_t key_count;
};
TerminalInput terminal;

void restore_terminal() {
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
}

void set_up_terminal() {
    if (terminal.set_up) {
        return;
    }
    terminal.set_up = 1;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &terminal.saved) != 0) {
        return;
    }
    // Keys arrive one by one, unechoed, with Enter as 13; Ctrl+C still interrupts.
    termios raw = terminal.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        terminal.is_tty = 1;
        std::atexit(restore_terminal);
    }
}

// Waits up to `timeout_ms` (-1: without limit) for input and appends what has come to the
// raw bytes. Returns the number of bytes appended.
int32_t read_input(int32_t timeout_ms) {
    int32_t space = static_cast<int32_t>(sizeof terminal.raw) - terminal.raw_count;
    if (terminal.at_end || space == 0) {
        return 0;
    }
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = poll(&input, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (input.revents & (POLLERR | POLLNVAL)) != 0) {
        terminal.at_end = 1;
        return 0;
    }
    if (ready == 0) {
        return 0;
    }
    ssize_t got;
    do {
        got = read(STDIN_FILENO, terminal.raw + terminal.raw_count, static_cast<size_t>(space));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        terminal.at_end = 1;
        return 0;
    }
    terminal.raw_count += static_cast<int32_t>(got);
    return static_cast<int32_t>(got);
}

void drop_raw(int32_t start, int32_t n) {
    std::memmove(terminal.raw + start, terminal.raw + start + n, static_cast<size_t>(terminal.raw_count - start - n));
    terminal.raw_count -= n;
}

// Turns raw bytes into key bytes while there is room for them; `complete` resolves a sequence
// that has stopped arriving.
void decode_raw(int32_t complete) {
    while (terminal.raw_count > 0 && terminal.key_count + 2 <= static_cast<int32_t>(sizeof terminal.keys)) {
        uint8_t out[2];
        int32_t out_count = 0;
        int32_t used = decode_terminal_key(terminal.raw, terminal.raw_count, complete, out, &out_count);
        if (used == 0) {
            return;
        }
        for (int32_t i = 0; i < out_count; i++) {
            int32_t tail = (terminal.key_head + terminal.key_count) % static_cast<int32_t>(sizeof terminal.keys);
            terminal.keys[tail] = out[i];
            terminal.key_count++;
        }
        drop_raw(0, used);
    }
}

// Decodes what has been read. A sequence that has only begun is given a moment to finish when
// no other key is there; if no more comes, its bytes count as keys of their own.
void decode_available() {
    decode_raw(0);
    if (terminal.key_count > 0 || terminal.raw_count == 0) {
        return;
    }
    while (read_input(ESCAPE_WAIT_MS) > 0) {
        decode_raw(0);
        if (terminal.key_count > 0 || terminal.raw_count == 0) {
            return;
        }
    }
    decode_raw(1);
}

int32_t posix_key_waiting() {
    set_up_terminal();
    if (terminal.key_count == 0) {
        read_input(0);
        decode_available();
    }
    return terminal.key_count > 0 ? 1 : 0;
}

int32_t posix_read_key_byte() {
    set_up_terminal();
    while (terminal.key_count == 0) {
        if (terminal.raw_count == 0) {
            if (terminal.at_end) {
                return -1;
            }
            read_input(-1);
        }
        decode_available();
    }
    uint8_t key = terminal.keys[terminal.key_head];
    terminal.key_head = (terminal.key_head + 1) % static_cast<int32_t>(sizeof terminal.keys);
    terminal.key_count--;
    return key;
}

int32_t posix_key_input_ended() {
    return terminal.at_end && terminal.raw_count == 0 && terminal.key_count == 0 ? 1 : 0;
}

// Finds a cursor position report (ESC [ row ; column R) among the raw bytes and takes it out.
bool take_cursor_report(int32_t* column) {
    for (int32_t start = 0; start + 6 <= terminal.raw_count; start++) {
        if (terminal.raw[start] != KEY_ESCAPE || terminal.raw[start + 1] != '[') {
            continue;
        }
        int32_t i = start + 2;
        int32_t values[2] = {0, 0};
        int32_t digits[2] = {0, 0};
        int32_t field = 0;
        for (; i < terminal.raw_count; i++) {
            uint8_t b = terminal.raw[i];
            if (b >= '0' && b <= '9') {
                if (values[field] < 100000) {
                    values[field] = values[field] * 10 + (b - '0');
                }
                digits[field]++;
            } else if (b == ';' && field == 0) {
                field = 1;
            } else {
                break;
            }
        }
        if (i < terminal.raw_count && terminal.raw[i] == 'R' && field == 1 && digits[0] > 0 && digits[1] > 0) {
            *column = values[1] - 1;
            drop_raw(start, i + 1 - start);
            return true;
        }
    }
    return false;
}

int32_t posix_cursor_x(void* handle, int32_t* x) {
    if (handle == nullptr) {
        return 0;
    }
    FILE* output = static_cast<FILE*>(handle);
    set_up_terminal();
    int output_fd = fileno(output);
    if (!terminal.is_tty || output_fd < 0 || !isatty(output_fd)) {
        return 0;
    }
    // Ask the terminal where the cursor is; keys typed meanwhile stay for the key reads.
    std::fflush(output);
    static const char query[] = "\x1b[6n";
    if (write(output_fd, query, sizeof query - 1) != static_cast<ssize_t>(sizeof query - 1)) {
        return 0;
    }
    for (int32_t tries = 0; tries < CURSOR_REPORT_TRIES; tries++) {
        if (take_cursor_report(x)) {
            return 1;
        }
        if (terminal.raw_count == static_cast<int32_t>(sizeof terminal.raw)) {
            decode_raw(0);
        }
        read_input(CURSOR_REPORT_WAIT_MS);
    }
    return take_cursor_report(x) ? 1 : 0;
}

void posix_set_float_control() {
    std::fesetround(FE_TONEAREST);
}
void* posix_std_input_handle() {
    return stdin;
}
void* posix_std_output_handle() {
    return stdout;
}

void* posix_foreground_window() {
    return nullptr;
}
int16_t posix_async_key_state(int32_t) {
    return 0;
}
uint32_t posix_get_console_title(char*, uint32_t) {
    return 0;
}
int32_t posix_set_console_title(const char*) {
    return 0;
}
void* posix_find_window(const char*) {
    return nullptr;
}

int32_t posix_mouse_button_count() {
    return 0;
}
int32_t posix_get_console_mode(void*, uint32_t*) {
    return 0;
}
int32_t posix_set_console_mode(void*, uint32_t) {
    return 0;
}
int32_t posix_take_input_record(void*, ConsoleInputRecord*) {
    return 0;
}

int64_t monotonic_nanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int32_t posix_performance_frequency(int64_t* frequency) {
    *frequency = 1000000000;
    return 1;
}

int64_t posix_performance_counter() {
    return monotonic_nanoseconds();
}
uint32_t posix_tick_count() {
    return static_cast<uint32_t>(monotonic_nanoseconds() / 1000000);
}

void posix_sleep(uint32_t ms) {
    timespec wanted = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    timespec left;
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) {
        wanted = left;
    }
}

// clang-format off
constexpr PlatformOps posix_ops = {
    posix_set_float_control,
    posix_std_input_handle,
    posix_std_output_handle,
    posix_key_waiting,
    posix_read_key_byte,
    posix_key_input_ended,
    posix_foreground_window,
    posix_async_key_state,
    posix_get_console_title,
    posix_set_console_title,
    posix_find_window,
    posix_mouse_button_count,
    posix_get_console_mode,
    posix_set_console_mode,
    posix_take_input_record,
    posix_cursor_x,
    posix_performance_frequency,
    posix_performance_counter,
    posix_tick_count,
    posix_sleep,
};
// clang-format on

}  // namespace

PlatformOps platform_ops = posix_ops;
const PlatformOps platform_defaults = posix_ops;
