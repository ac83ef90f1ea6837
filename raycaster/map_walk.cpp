#include "raycaster/map_walk.h"

#include <array>
#include <memory>

#include "raycaster/map_file.h"
#include "raycaster/movement.h"
#include "raycaster/view.h"
#include "raycaster/walk_state.h"
#include "runtime/dos.h"
#include "runtime/files.h"
#include "runtime/pacing.h"
#include "state/demo_state.h"

namespace retrace {

namespace {

// The walk's last frame is the one that reads entry 97 of the recording.
constexpr int16_t kRecordingBytesRead = 194;

void switchOverview(WalkState& w) {
    switch (w.walkFrame) {
        case 558:
            w.overviewOn = 1;
            break;
        case 2148:
            w.overviewOn = 0;
            break;
        case 3500:
            w.overviewOn = 1;
            break;
        case 4760:
            w.overviewOn = 0;
            break;
        default:
            break;
    }
}

// The walk's frame drawn late (runtime/late_drawing.h has the screens' plain form):
// while nobody looks, the rays too are cast only when the frame is drawn, from the
// player as the frame had it, and the overview as it was then (the texels marked
// since are taken back for the drawing).
class LateWalkView final : public DeferredDrawing {
  public:
    LateWalkView(Pc& pc, WalkState& w) : pc_(pc), w_(w) {}
    LateWalkView(const LateWalkView&) = delete;
    LateWalkView& operator=(const LateWalkView&) = delete;
    ~LateWalkView() {
        try {
            pc_.settle(*this);
        } catch (...) {
        }
    }

    // Whether this frame's rays may wait for its drawing.
    bool raysMayWait() const { return pc_.mayPutOff(); }
    // The frame's view (its rays cast first unless `raysCast`): now, or put off.
    void frame(bool raysCast) {
        if (pc_.putOff(*this)) {
            kept_ = {w_.playerX, w_.playerY, w_.playerAngle, w_.overviewOn};
            marks_ = 0;
            return;
        }
        // A frame put off before is drawn first (its rays cast anew on the way).
        const bool putOffBefore = pc_.isPutOff(*this);
        uint8_t* memory = pc_.videoMemory();
        if (!raysCast || putOffBefore) castRays(w_);
        drawView(w_, memory);
    }
    // markPlayerTexel, the texel's old value kept while a drawing waits.
    void mark(int16_t mark) {
        const int texel = playerTexel(w_);
        if (texel < 0) return;
        if (pc_.isPutOff(*this)) {
            if (marks_ == kMarks)
                pc_.settle(*this);
            else
                marked_[marks_++] = {texel, w_.overviewMap[texel], mark};
        }
        w_.overviewMap[texel] = mark;
    }

  private:
    struct Player {
        int16_t x, y, angle, overviewOn;
    };
    struct Marked {
        int texel;
        int16_t before, after;
    };
    static constexpr int kMarks = 4;

    void draw() override {
        const Player now{w_.playerX, w_.playerY, w_.playerAngle, w_.overviewOn};
        w_.playerX = kept_.x;
        w_.playerY = kept_.y;
        w_.playerAngle = kept_.angle;
        w_.overviewOn = kept_.overviewOn;
        for (int n = marks_; n-- > 0;) w_.overviewMap[marked_[n].texel] = marked_[n].before;
        castRays(w_);
        drawView(w_, pc_.videoMemory());
        for (int n = 0; n < marks_; ++n) w_.overviewMap[marked_[n].texel] = marked_[n].after;
        marks_ = 0;
        w_.playerX = now.x;
        w_.playerY = now.y;
        w_.playerAngle = now.angle;
        w_.overviewOn = now.overviewOn;
    }

    Pc& pc_;
    WalkState& w_;
    Player kept_{};
    std::array<Marked, kMarks> marked_{};
    int marks_ = 0;
};

}  // namespace

void runMapWalk(Demo& demo) {
    DisplayServices& services = demo.services;
    auto walk = std::make_unique<WalkState>();
    WalkState& w = *walk;
    const Watching watched(demo.watch.walk, w);
    LateWalkView view(services.pc, w);

    loadMap(services, w, "wolfmap0.wad");
    buildViewTables(w);

    w.holdCounter = 0;
    openFile(services, "3rdrec.rec", kRecordingFile);
    w.holdFrames = readBytes(services, kRecordingFile, 1)[0];
    w.keyByte = readBytes(services, kRecordingFile, 1)[0];

    // A key typed during the earlier screens must not end the walk at once.
    discardTypedKeys(services);

    w.playerX = 96;
    w.playerY = 96;
    w.playerAngle = 90;
    w.moveSpeed = 3;
    w.fieldOfView = 60;
    w.angleStep = toSingle(Real(w.fieldOfView) / 320);
    w.projectionDistance = projectionDistanceFor(w.fieldOfView);
    w.overviewOn = 0;
    w.walkFrame = 0;
    w.bytesConsumed = 0;

    while (readKey(services).empty()) {
        ++w.walkFrame;
        switchOverview(w);
        pollKeyboard(services);  // keeps the skip state current; the walk itself ignores it
        readRecordedKeys(services, w);
        movePlayer(services, w);
        view.mark(kPositionMark);
        const bool raysWait = view.raysMayWait();
        if (!raysWait) castRays(w);
        retraceWait(services);
        view.frame(!raysWait);
        view.mark(kTrailMark);
        if (w.bytesConsumed == kRecordingBytesRead) break;
    }

    closeFile(services, kRecordingFile);
    services.skipState = SkipState::Running;
}

}  // namespace retrace
