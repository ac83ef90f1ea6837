#pragma once
// The page's keys: a browser names each key by its place on the keyboard
// (KeyboardEvent.code, "KeyA", "ArrowUp"), whatever the layout prints on it; the key
// layer names them as a US keyboard does.
#include <optional>
#include <string_view>

#include "host/keys.h"

namespace retrace::host {

// Null for a code the key layer has no name for.
std::optional<Key> keyForBrowserCode(std::string_view code);

}  // namespace retrace::host
