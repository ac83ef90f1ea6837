#include "state/demo_state.h"

#include "effects/wave_tables.h"
#include "object3d/show_state.h"
#include "text/glyph_font.h"

namespace retrace {

Demo::Demo(Services& services)
    : sv(services),
      glyphs_(std::make_unique<GlyphFont>()),
      introPages_(std::make_unique<IntroPages>()),
      waves_(std::make_unique<WaveTables>()) {}

Demo::~Demo() = default;

}  // namespace retrace
