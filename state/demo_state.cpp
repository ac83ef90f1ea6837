/*
 * Creates three of the shared tables with the demo; show starts null.
 */
#include "state/demo_state.h"

#include "state/glyph_tables.h"
#include "state/scratch_tables.h"
#include "state/show_state.h"

namespace retrace {

Demo::Demo(DisplayServices& displayServices)
    : services(displayServices),
      glyphs_(std::make_unique<GlyphFont>()),
      introPages_(std::make_unique<IntroPages>()),
      waves_(std::make_unique<WaveTables>()) {}

// Defined here, where the tables' types are complete, as unique_ptr needs to delete them.
Demo::~Demo() = default;

}  // namespace retrace
