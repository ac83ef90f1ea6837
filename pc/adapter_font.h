#pragma once
// The adapter's own character fonts (drawn by this project): 256 characters of
// 8x8 pixels for the 200-line graphics modes and 8x16 for the text mode and the
// 640x480 mode. One byte a glyph row, bit 7 the leftmost pixel.
#include <cstdint>

namespace retrace {

// 256 * 8 bytes: glyph c row y is adapterFont8x8()[c * 8 + y].
const uint8_t* adapterFont8x8();
// 256 * 16 bytes: glyph c row y is adapterFont8x16()[c * 16 + y].
const uint8_t* adapterFont8x16();

}  // namespace retrace
