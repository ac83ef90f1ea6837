/*
 * Replays a recorded walk one frame at a time: the held entry's keys byte becomes four arrow
 * flags, and those flags turn and move the player through the map grid. The state lives in
 * WalkState, so readRecordedKeys has to run before movePlayer in each frame. The collision test
 * reads rowTimes32, which buildViewTables must have filled first.
 */
#include "raycaster/movement.h"

#include <cmath>

#include "raycaster/view.h"
#include "runtime/dos.h"
#include "runtime/files.h"
#include "runtime/real.h"

namespace retrace {

bool isWallAt(const WalkState& w, int x, int y) {
    if (x < 0 || x > WalkState::kWorldLimit || y < 0 || y > WalkState::kWorldLimit) return true;
    return w.mapCells[w.rowTimes32[y / 64] + x / 64] == 1;
}

void splitKeyByte(WalkState& w, int16_t keyByte) {
    // For example, 5 leaves 1 after weight 4, setting up and left; 15 or more sets all four flags.
    int r = keyByte;
    int16_t flags[4] = {};  // weights 1, 2, 4, 8
    for (int bit = 3; bit >= 0; --bit) {
        const int weight = 1 << bit;
        if (r - weight >= 0) {
            flags[bit] = 1;
            r -= weight;
        }
    }
    w.keyState[scan::left] = flags[0];
    w.keyState[scan::right] = flags[1];
    w.keyState[scan::up] = flags[2];
    w.keyState[scan::down] = flags[3];
}

void readRecordedKeys(DisplayServices& services, WalkState& w) {
    if (w.holdCounter < w.holdFrames) {
        ++w.holdCounter;
    } else {
        w.holdFrames = readByte(services, kRecordingFile);
        w.keyByte = readByte(services, kRecordingFile);
        // The frame that reads an entry counts as its first, so a hold of 3 lasts three frames in
        // total.
        w.holdCounter = 1;
        w.bytesConsumed = static_cast<int16_t>(w.bytesConsumed + 2);
    }
    splitKeyByte(w, w.keyByte);
}

namespace {

// Moves one axis and takes the move back when it ends inside a wall.
void tryMove(WalkState& w, int16_t& coordinate, int delta) {
    if (delta == 0) return;
    coordinate = static_cast<int16_t>(coordinate + delta);
    // Both coordinates are tested, so the y move starts from the x already settled, and a blocked
    // axis still lets the player slide along the other.
    if (isWallAt(w, w.playerX, w.playerY)) coordinate = static_cast<int16_t>(coordinate - delta);
}

}  // namespace

void movePlayer(DisplayServices& services, WalkState& w) {
    if (w.keyState[scan::left] == 1) {
        ++w.playerAngle;
        // 361 becomes 1, while 0 and 360 both remain valid headings.
        if (w.playerAngle > 360) w.playerAngle -= 360;
    }
    if (w.keyState[scan::right] == 1) {
        --w.playerAngle;
        if (w.playerAngle < 0) w.playerAngle += 360;
    }
    const bool forward = w.keyState[scan::up] == 1;
    const bool backward = w.keyState[scan::down] == 1;
    if (forward || backward) {
        const Real heading = Real(w.playerAngle) / kDegreesPerRadian;
        // Steps are whole units: at 45 degrees and speed 3, 2.12 rounds to 2 on each axis.
        const int dx = toInt16(cos(heading) * w.moveSpeed);
        const int dy = toInt16(sin(heading) * w.moveSpeed);
        // y grows to the south, so a step north takes dy off.
        if (forward) {
            tryMove(w, w.playerX, dx);
            tryMove(w, w.playerY, -dy);
        }
        if (backward) {
            tryMove(w, w.playerX, -dx);
            tryMove(w, w.playerY, dy);
        }
    }
    discardTypedKeys(services);
}

void discardTypedKeys(DisplayServices& services) {
    while (!readKey(services).empty()) {
    }
}

}  // namespace retrace
