#pragma once
#include <cstdint>
#include <string_view>

namespace retrace {

struct Demo;

// Runs until a key is typed (then the closing circles), or until Escape is seen.
void runAnyKeyScreen(Demo& demo);

// The prompt line, 43 characters.
std::string_view anyKeyPrompt();

}  // namespace retrace
