#pragma once
// The window's keys: SDL's scancodes as the key layer names them.
#include <SDL_scancode.h>

#include <optional>

#include "host/keys.h"

namespace retrace::host {

// Null for a scancode the key layer has no name for.
std::optional<Key> keyForScancode(SDL_Scancode scancode);

}  // namespace retrace::host
