// Floods of key presses for the SDL driver tests: key events pushed into SDL's event queue (from
// any thread), which the window layer's pump turns into key codes in a known order.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "gfx/input.h"
#include "tests/gfx/drivers/key_flood_polling.h"

struct SdlFloodKey {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    const char* text;  // the text that follows the press, or null
    int32_t code;      // the code that the press posts
};

// Extended keys, which post their code with the press, and letters, whose code comes with the
// text event behind the press, as SDL delivers a typed character.
constexpr SdlFloodKey sdl_flood_keys[] = {
    {SDL_SCANCODE_F1, SDLK_F1, nullptr, 267},
    {SDL_SCANCODE_A, SDLK_a, "a", 'a'},
    {SDL_SCANCODE_UP, SDLK_UP, nullptr, 257},
    {SDL_SCANCODE_B, SDLK_b, "b", 'b'},
    {SDL_SCANCODE_F9, SDLK_F9, nullptr, 275},
    {SDL_SCANCODE_Z, SDLK_z, "z", 'z'},
    {SDL_SCANCODE_HOME, SDLK_HOME, nullptr, 263},
    {SDL_SCANCODE_Q, SDLK_q, "q", 'q'},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, nullptr, 266},
    {SDL_SCANCODE_M, SDLK_m, "m", 'm'},
    {SDL_SCANCODE_LEFT, SDLK_LEFT, nullptr, 259},
    {SDL_SCANCODE_X, SDLK_x, "x", 'x'},
    {SDL_SCANCODE_DELETE, SDLK_DELETE, nullptr, 262},
};
constexpr int32_t SDL_FLOOD_KEY_KINDS = sizeof sdl_flood_keys / sizeof sdl_flood_keys[0];

// Pushes the events of key press number i of the flood; false when SDL's queue takes no more.
inline bool push_flood_key(int32_t i) {
    const SdlFloodKey& key = sdl_flood_keys[i % SDL_FLOOD_KEY_KINDS];
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key.scancode;
    event.key.keysym.sym = key.keycode;
    if (SDL_PushEvent(&event) != 1) {
        return false;
    }
    if (key.text) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        SDL_strlcpy(text.text.text, key.text, sizeof text.text.text);
        return SDL_PushEvent(&text) == 1;
    }
    return true;
}

// The codes of presses first .. first + count - 1 of the flood, in order.
inline std::vector<int32_t> sdl_flood_codes(int32_t first, int32_t count) {
    std::vector<int32_t> codes;
    for (int32_t i = first; i < first + count; ++i) {
        codes.push_back(sdl_flood_keys[i % SDL_FLOOD_KEY_KINDS].code);
    }
    return codes;
}

// Key events still waiting in SDL's queue.
inline bool key_events_waiting() {
    return SDL_HasEvents(SDL_KEYDOWN, SDL_TEXTINPUT) == SDL_TRUE;
}
