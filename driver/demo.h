#pragma once
// What the demo shares between its screens: the display services (skip state,
// palettes, cursor, files, random generator) and the tables the driver creates for
// the intro, the 3D show and the pixel effects. Screens take it by reference.
#include <memory>

#include "display/services.h"
#include "effects/wave_tables.h"
#include "object3d/show_state.h"
#include "text/glyph_font.h"

namespace retrace {

struct Demo {
    explicit Demo(Services& services) : sv(services) {}

    Services& sv;
    Pc& pc() { return sv.pc; }

    GlyphFont glyphs;                       // created before the intro, kept to the end
    IntroPages introPages;                  // filled before the intro
    WaveTables waves;                       // waveA / waveB scratch tables
    std::unique_ptr<ObjectShowState> show;  // created right before the 3D show
};

}  // namespace retrace
