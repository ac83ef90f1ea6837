#pragma once
// The demo sequence: start-up, the hidden part or the normal show, and the end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_state.h"
#include "state/demo_state.h"

namespace retrace {

struct SequenceOptions {
    // A jump to a screen prepares it from the clock alone, as the sequence prepares it,
    // with what earlier screens leave rebuilt rather than carried (the random state
    // differs from a run played through); `resume` goes on exactly.
    std::string onlyScreen;  // run only this screen, prepared as the sequence prepares it
    std::string fromScreen;  // start the sequence at this screen and play on to the end
    int occurrence = 1;      // of the screen jumped to: the title's second pass is 2

    // Told at every point where the run could be taken up again (run_state.h): the
    // start of each entry of the sequence (its index; inScreen false) and the top of
    // the 3D show's loop (inScreen true). Empty: nothing is told.
    std::function<void(Demo&, std::size_t entry, bool inScreen)> checkpoint{};
    // Go on from this state, restored first, instead of starting the program (the
    // seed, the command tail and the jumps above are then left alone).
    const RunState* resume = nullptr;
};

// Runs the whole program's sequence; returns when it ends. The display is back in
// the text mode afterwards.
void runDemo(Demo& demo, const SequenceOptions& options = {});

// The entries of the sequence in order, by the name of the screen each runs (the
// title comes twice: drawn, then erased); a RunState's entry indexes this list.
const std::vector<std::string_view>& sequenceEntryNames();

// The sequence's entries in order, each with the frames from its enter to the next
// one's (its driver steps after it included) in the run that ScreenInfo::frames
// (driver/screens.h) describes: the estimate of a run's length that the progress line
// shows.
struct SequenceStretch {
    std::string_view screen;
    uint64_t frames = 0;
};
const std::vector<SequenceStretch>& sequenceStretches();

// The names of the screens as the trace gives them, in the order of the sequence.
const std::vector<std::string_view>& screenNames();

// True when the command tail, as typed, selects the hidden part ("-copper").
bool selectsHiddenPart(const DisplayServices& services);

}  // namespace retrace
