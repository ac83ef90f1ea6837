/*
 * Copies a run's state out of the demo and back again, field by field. captureRun and restoreRun
 * mirror each other, so a field added to one belongs in the other too, or a resumed run would
 * drift from the first.
 */
#include "driver/run_state.h"

namespace retrace {

std::size_t RunState::bytes() const {
    std::size_t n = sizeof(RunState) + pc.vram.size();
    // The map's nodes and the OpenFile objects in them are not counted, so the sum runs slightly
    // low.
    for (const auto& [number, file] : files) n += file.bytes.size() + file.block.size();
    return n;
}

void captureRun(Demo& demo, std::size_t entry, bool inScreen, RunState& state) {
    const DisplayServices& s = demo.services;
    state.entry = entry;
    state.inScreen = inScreen;
    demo.pc().saveState(state.pc);
    state.skipState = s.skipState;
    state.savedPalette = s.savedPalette;
    state.targetPalette = s.targetPalette;
    state.cursor = s.cursor;
    state.randomSeed = s.randomSeed;
    state.files = s.files;  // the descriptors shared, each position its own
    state.glyphs = demo.glyphs();
    state.introPages = demo.introPages();
    state.waves = demo.waves();
    if (demo.show) {
        state.show = *demo.show;
    } else {
        // A reused state may still hold the show of an earlier capture, which restoreRun would
        // otherwise bring back.
        state.show.reset();
    }
}

// Leaves `entry` and `inScreen` to the caller: runDemo reads them to choose where its loop starts.
void restoreRun(const RunState& state, Demo& demo) {
    DisplayServices& s = demo.services;
    demo.pc().restore(state.pc);
    s.skipState = state.skipState;
    s.savedPalette = state.savedPalette;
    s.targetPalette = state.targetPalette;
    s.cursor = state.cursor;
    s.randomSeed = state.randomSeed;
    s.files = state.files;
    demo.glyphs() = state.glyphs;
    demo.introPages() = state.introPages;
    demo.waves() = state.waves;
    if (state.show) {
        // A new object each time, so the state can be restored again; pointers into the previous
        // show end here.
        demo.show = std::make_unique<ObjectShowState>(*state.show);
    } else {
        demo.show.reset();
    }
}

}  // namespace retrace
