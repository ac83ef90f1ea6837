#pragma once
// Seeking: a moment of the run, as a viewer names it, and what a run keeps on its way
// so that it can go to any moment quickly and exactly.
//
// A run is deterministic for its clock and its keys, so the state at any moment is
// the state that the run played through from the start has there. The session keeps
// the whole state (driver/run_state.h) at each entry of the sequence and every
// kKeepEveryFrames frames of the 3D show's loop, with the session's own progress
// (keys scheduled, screens entered); a seek takes the run up again from the latest
// state kept at least two frames before the moment (the frame in progress when a
// state is taken may be half composed already) and plays on, unpaced and unseen, to
// the moment, whose picture it composes. No state is rebuilt: every byte the run
// played through had there is carried, so the picture, the palette and all that
// follows are the same. On the way nobody sees the frames, so the screens' drawing
// waits until video memory is looked at (Pc::putOff): a frame that the next one
// draws over costs no pixels.
#include <cstdint>
#include <string>

namespace retrace::host {

// A moment of the run:
//   SCREEN+N, SCREEN#k+N   N frames after the screen's (k-th) enter (+0: the frame that
//                          ended just before it; the run then goes on with its start)
//   after-SCREEN[#k]+N     N frames after it left
//   N                      frame N of the whole run (0: the start)
//   M:SS.S                 the frame that the beam draws at that virtual time
struct SeekMoment {
    enum class Kind { Frame, Enter, Leave, Time };
    Kind kind = Kind::Frame;
    uint64_t frame = 0;  // Frame
    std::string screen;  // Enter, Leave: the routine name
    int occurrence = 1;
    uint64_t offset = 0;
    uint64_t timeNs = 0;  // Time
    // As the trace says it: routine names, "after-", "#k" where k > 1, times to 0.1 s.
    std::string text() const;
};

// Empty on success, else what is wrong with `text` (the forms it may take).
std::string parseSeekMoment(const std::string& text, SeekMoment& out);

// Virtual time as "m:ss.s".
std::string virtualTimeText(uint64_t ns);

// Frames of the 3D show between two states kept inside it.
constexpr uint64_t kKeepEveryFrames = 1000;

}  // namespace retrace::host
