#include "raycaster/map_walk.h"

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

}  // namespace

void runMapWalk(Demo& demo) {
    DisplayServices& services = demo.services;
    auto walk = std::make_unique<WalkState>();
    WalkState& w = *walk;
    const Watching watched(demo.watch.walk, w);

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
        markPlayerTexel(w, kPositionMark);
        castRays(w);
        retraceWait(services);
        presentView(w, services.pc.videoMemory());
        if (w.bytesConsumed == kRecordingBytesRead) break;
    }

    closeFile(services, kRecordingFile);
    services.skipState = SkipState::Running;
}

}  // namespace retrace
