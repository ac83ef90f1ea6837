#pragma once
// The whole state of a run at a point of the sequence, kept so that the run can go on
// from that point later, exactly as it went on the first time: the machine (memory,
// DAC, keyboard, CRT controller and beam, virtual time, clock), the display services'
// state (skip state, saved and target palettes, cursor, random generator, open
// files with their positions) and every table the demo shares between screens.
//
// The screens are blocking routines whose state is on the stack, so a run can be
// taken up again only where nothing of it is on the stack: at the start of an entry
// of the sequence, before the driver's steps for it, and in the one screen that keeps
// everything its loop carries in the demo's state, the 3D show, at the top of its loop.
#include <cstddef>
#include <map>
#include <optional>

#include "pc/pc.h"
#include "runtime/services.h"
#include "state/demo_state.h"
#include "state/glyph_tables.h"
#include "state/scratch_tables.h"
#include "state/show_state.h"

namespace retrace {

struct RunState {
    std::size_t entry = 0;  // the entry of the sequence the run is at
    bool inScreen = false;  // inside the entry's screen (the 3D show's loop), else at its start

    Pc::State pc;
    SkipState skipState = SkipState::Running;
    PaletteTables savedPalette;
    PaletteTables targetPalette;
    TextCursor cursor;
    uint32_t randomSeed = 0;
    std::map<int, OpenFile> files;  // sharing the run's descriptors

    GlyphFont glyphs;
    IntroPages introPages;
    WaveTables waves;
    std::optional<ObjectShowState> show;

    uint64_t framesCompleted() const { return pc.crtc.framesCompleted; }
    // What it holds in memory, about.
    std::size_t bytes() const;
};

// The run as it stands, into `state`, whose memory it reuses (a state given up may
// be filled again).
void captureRun(Demo& demo, std::size_t entry, bool inScreen, RunState& state);
// The demo, its services and the PC as they stood when `state` was taken.
void restoreRun(const RunState& state, Demo& demo);

}  // namespace retrace
