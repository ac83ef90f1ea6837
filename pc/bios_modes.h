#pragma once
// What the BIOS mode set loads for each video mode: the cleared video memory, the
// default DAC palette, the attribute palette (which 16 DAC entries the 16- and
// 4-colour modes show) and the CRT controller's standard registers. The character
// fonts the modes draw text with are the adapter's own (adapter_font.h). Pc::setMode
// applies them.
//
// Kept simple: the attribute controller has no port here (the demo never writes it),
// so its palette is only ever the mode's default.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/dac.h"
#include "pc/scan_timing.h"

namespace retrace::bios {

using AttributePalette = std::array<uint8_t, 16>;

// Text: spaces in light grey on black over the 32 KiB of the text pages, zero
// beyond; every graphics mode: zero.
void clearVideoMemory(VideoMode mode, std::vector<uint8_t>& videoMemory);

// The mode's DAC palette; entries the mode does not define are black.
DacPalette defaultPalette(VideoMode mode);

AttributePalette attributePalette(VideoMode mode);

// The CRT controller's register that the demo changes, at the value every mode used
// here programs: 28h, 80 bytes (text) or 320 pixels (256 colours) a row.
constexpr uint8_t kRowOffsetRegister = 0x13;
constexpr uint8_t kStandardRowOffset = 0x28;

}  // namespace retrace::bios
