#pragma once
// The screens as a user names them: every option that takes a screen (--screen,
// --from, the screens of --keys and --checksum-frames) resolves it here, so each
// accepts the same names, in any case: the routine name the trace gives
// (runSphereMapping), that name without its run/draw (SphereMapping), or a short
// form (sphere). An unknown name gets the list of the valid ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::host {

struct ScreenInfo {
    std::string_view name;  // as the trace gives it
    std::vector<std::string_view> shortForms;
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
const std::vector<ScreenInfo>& screenTable();

// The routine name for what was typed; null for no screen.
std::optional<std::string> resolveScreen(std::string_view typed);

// "unknown screen 'X'; the screens are: ...".
std::string unknownScreen(std::string_view typed);

// One screen a line: name, short forms, running time at 70 frames a second and what
// it shows (--list-screens); `brief` gives the names and short forms alone (--help).
std::string screenListing(bool brief);

// The sequence's entries in order (a screen may come twice: the title draws, then
// erases), each with the frames from its enter to the next one's (its driver steps
// after it included) in the run that `ScreenInfo::frames` describes: the estimate of
// a run's length that the progress line shows.
struct SequenceStretch {
    std::string_view screen;
    uint64_t frames = 0;
};
const std::vector<SequenceStretch>& sequenceStretches();

}  // namespace retrace::host
