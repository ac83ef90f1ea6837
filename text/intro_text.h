#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runIntroText(Demo& demo);

// Fills the four intro pages.
void fillIntroPages(Demo& demo);
}  // namespace retrace
