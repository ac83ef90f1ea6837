#pragma once
// What the running screen shows of its own state to whoever watches the demo (the
// x-ray view's gauges), read only: a screen names its state here while it runs, and
// nothing in the demo reads it back.
namespace retrace {

class SphereMapping;
class ColouredLights;
class CircleBlobs;
class PlasmaInBlobs;
struct WalkState;
struct ObjectShowState;

struct ScreenWatch {
    const SphereMapping* sphere = nullptr;
    const ColouredLights* lights = nullptr;
    const CircleBlobs* blobs = nullptr;
    const PlasmaInBlobs* plasma = nullptr;
    const WalkState* walk = nullptr;
    const ObjectShowState* show = nullptr;
};

// Names `state` in `slot` for as long as it lives.
template <class T>
class Watching {
  public:
    Watching(const T*& slot, const T& state) : slot_(slot) { slot_ = &state; }
    ~Watching() { slot_ = nullptr; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

  private:
    const T*& slot_;
};

}  // namespace retrace
