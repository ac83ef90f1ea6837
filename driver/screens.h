#pragma once
// The demo's screens as a viewer and the command line know them: the routine's name
// (as the trace gives it), the viewer's name for it, the short forms that --screen
// and the other options take, what it shows and how long it runs.
#include <cstdint>
#include <string_view>
#include <vector>

namespace retrace {

struct ScreenInfo {
    std::string_view name;                     // the routine, as the trace gives it
    std::string_view title;                    // as a viewer names it
    std::vector<std::string_view> shortForms;  // the first is the one the lists give
    std::string_view description;
    // Frames from enter to leave in a run of the whole sequence with the clock at
    // 12:00:00.00 and only the key the any-key screen asks for, 600 frames into it
    // (the replay's run); 0 for a screen that returns at once. `lengthNote` says what
    // else decides the length.
    uint64_t frames = 0;
    std::string_view lengthNote;
    bool waitsForKeys = false;  // runs until keys are typed
};

// In the order of the sequence, the hidden part first.
const std::vector<ScreenInfo>& screens();

}  // namespace retrace
