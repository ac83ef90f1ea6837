#pragma once
// The one seam between the emulated PC and whatever host runs it: finished frames out,
// key events and a quit in. Everything the host learns of the PC passes through these
// calls, and everything it gives (key events, a quit) it gives from inside them. The
// demo's own news (which screen runs) is not the machine's and does not pass here.
#include <cstdint>

namespace retrace {

class Pc;
struct Picture;

class HostLink {
  public:
    virtual ~HostLink() = default;

    // Asked as the beam starts the picture of frame `frameNumber` (1 for the first):
    // whether its lines should be composed. When no sink wants the pixels, a frame
    // costs only the busy-wait.
    virtual bool wantsPicture(uint64_t frameNumber) = 0;

    // Called when frame `frameNumber` ends, that is when its vertical retrace begins.
    // `picture` is the finished picture, or null when it was not composed. It stays
    // unchanged, at the same address, until the host next answers true to
    // wantsPicture: a host may keep a pointer to it instead of a copy. Input
    // reaches the PC here (Pc::keyEvent, Pc::typeKey); a host that wants the
    // program to end throws QuitRequest.
    virtual void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) = 0;

    // Whether nothing but video memory itself shows the frames for now (no watcher of
    // the screens' state), so that a frame's drawing may wait until memory is read
    // (Pc::putOff).
    virtual bool drawingMayWait() { return false; }
};

// A host nobody watches: it gives no input and composes no picture unless asked to
// (to measure what composing costs). The data tools and the benchmarks run the PC
// with it.
class UnwatchedHost : public HostLink {
  public:
    bool composePictures = false;
    bool wantsPicture(uint64_t) override { return composePictures; }
    void frameEnded(uint64_t, const Picture*, Pc&) override {}
};

}  // namespace retrace
