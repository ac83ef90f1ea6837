#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

// The intro's choreography: page 0 fades in, each page is held and cross-fades into
// the next by a palette morph, then the screen fades to white. Escape, seen at any of
// its checks, fades the palette of that moment to black and ends it.
void runIntroText(Demo& demo);

// Fills the four intro pages.
void fillIntroPages(Demo& demo);

}  // namespace retrace
