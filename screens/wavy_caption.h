/*
 * Sets the 320x200x256 mode itself, draws the caption once and returns.
 */
#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void drawWavyCaption(Demo& demo);

}  // namespace retrace
