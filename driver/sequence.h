#pragma once
// The demo sequence: start-up, the hidden part or the normal show, and the end.
#include <string>
#include <string_view>
#include <vector>

#include "state/demo_state.h"

namespace retrace {

struct SequenceOptions {
    std::string onlyScreen;  // run only this screen, prepared as the sequence prepares it
    std::string fromScreen;  // start the sequence at this screen and play on to the end
    int occurrence = 1;      // of the screen jumped to: the title's second pass is 2
};

// Runs the whole program's sequence; returns when it ends. The display is back in
// the text mode afterwards.
void runDemo(Demo& demo, const SequenceOptions& options = {});

// The names of the screens as the trace gives them, in the order of the sequence.
const std::vector<std::string_view>& screenNames();

// True when the command tail, as typed, selects the hidden part ("-copper").
bool selectsHiddenPart(const DisplayServices& services);

}  // namespace retrace
