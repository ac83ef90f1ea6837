// The 3D object show: a recorded stream of one-character commands selects, places,
// pushes and spins six point objects, one at a time. Each pair of the recording holds
// a command for a number of frames; the viewer can only cut the show short (Escape) or
// end the whole program (a typed "x").
#include "object3d/object_show.h"

#include <memory>

#include "object3d/object_file.h"
#include "object3d/procedural.h"
#include "object3d/renderer.h"
#include "object3d/transform.h"
#include "pc/costs.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/files.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "state/demo_state.h"
#include "support/fatal.h"

namespace retrace {

namespace {

struct Catalogue {
    int16_t pointStep;
    int16_t red, green, blue;  // the gradient's end colour
};
// By objectId 1..6: cubes, spheres, tori, wave, teapot, cow.
constexpr Catalogue kCatalogue[7] = {{0, 0, 0, 0},      {64, 63, 63, 63}, {256, 63, 47, 15},
                                     {512, 31, 63, 47}, {64, 15, 31, 63}, {0, 0, 63, 63},
                                     {0, 63, 31, 47}};
constexpr int16_t kViewDistance[7] = {0, 100, 200, 600, 800, 300, 300};

constexpr float kPush = 0.1f;
constexpr float kPushDepth = 0.25f;
constexpr float kSpin = 0.005f;

void selectObject(DisplayServices& services, ObjectShowState& s, int16_t id) {
    const Catalogue& c = kCatalogue[id];
    setGradient(services, 0, 255, 0, 0, 0, c.red, c.green, c.blue);
    s.objectId = id;
    switch (id) {
        case 4:
            buildObject(services, s, id);
            s.pointStep = c.pointStep;
            s.pointCount = 0;
            break;
        case 5:
        case 6:
            loadObjectFile(services, s, id == 5 ? "hiteapot.3do" : "cow.3do");
            s.pointStep = 0;
            break;
        default:
            buildObject(services, s, id);
            s.pointStep = c.pointStep;
            s.pointCount = c.pointStep;
            break;
    }
}

void place(ObjectShowState& s, Real x, Real y, Real z) {
    s.posX = toSingle(x);
    s.posY = toSingle(y);
    s.posZ = toSingle(z);
    s.velX = s.velY = s.velZ = 0;
}

}  // namespace

void startMotion(ObjectShowState& s) {
    s.posX = 0;
    s.posY = 0;
    s.posZ = 800;
    for (int id = 1; id <= 6; ++id) s.viewDistance[id] = kViewDistance[id];
    s.velX = s.velY = s.velZ = 0;
    s.spinX = s.spinY = s.spinZ = 0;
    s.angleX = s.angleY = s.angleZ = 0;
    s.wavePhase = 0;
}

void prepareObjectShow(Demo& demo) {
    demo.show = std::make_unique<ObjectShowState>();
    clearScreen(demo.services);
    fillWaveTable(*demo.show);
    buildScreenRowOffsets(*demo.show);
}

void advanceRecording(DisplayServices& services, ObjectShowState& s) {
    if (s.holdCounter < s.holdFrames) {
        ++s.holdCounter;
        return;
    }
    // Past the end of the file the pairs read as zeros, holding nothing for a frame
    // each, so a short file still ends the show after its 2223rd read.
    s.holdFrames = readByte(services, kShowRecordingFile);
    s.keyByte = readByte(services, kShowRecordingFile);
    s.holdCounter = 1;
    s.bytesConsumed = wrap16(s.bytesConsumed + 2);
}

void runShowCommand(DisplayServices& services, ObjectShowState& s, uint8_t command) {
    const int16_t d = s.viewDistance[s.objectId >= 0 && s.objectId <= 8 ? s.objectId : 0];
    // The command table reads best one command a line.
    // clang-format off
    switch (command) {
        case 's': case 'S': selectObject(services, s, 1); break;
        case 'd': case 'D': selectObject(services, s, 2); break;
        case 'f': case 'F': selectObject(services, s, 3); break;
        case 'g': case 'G': selectObject(services, s, 4); break;
        case 'h': case 'H': selectObject(services, s, 5); break;
        case 'j': case 'J': selectObject(services, s, 6); break;
        case ',': case '<':
            fillScreen(services, 0);
            if (s.pointCount - s.pointStep > 0) s.pointCount = wrap16(s.pointCount - s.pointStep);
            break;
        case '.': case '>':
            if (s.pointCount + s.pointStep < 4096) s.pointCount = wrap16(s.pointCount + s.pointStep);
            break;
        case 'k': case 'K': place(s, -Real(1.5) * d, 0, d); break;
        case 'l': case 'L': place(s, Real(1.5) * d, 0, d); break;
        case 'u': case 'U': place(s, 0, Real(1.5) * d, d); break;
        case 'y': case 'Y': place(s, 0, -Real(1.5) * d, d); break;
        case 'm': case 'M': place(s, 0, 0, idiv(-d, 2)); break;
        case 'a': case 'A': s.velY += kPush; break;
        case 'q': case 'Q': s.velY -= kPush; break;
        case 'o': case 'O': s.velX -= kPush; break;
        case 'p': case 'P': s.velX += kPush; break;
        case '-': s.velZ += kPushDepth; break;
        case '=': case '+': s.velZ -= kPushDepth; break;
        case 'z': case 'Z':
            s.angleX = s.angleY = s.angleZ = 0;
            s.spinX = s.spinY = s.spinZ = 0;
            break;
        case 'x': case 'X': throw QuitRequest{0};
        case '4': s.spinY -= kSpin; break;
        case '6': s.spinY += kSpin; break;
        case '8': s.spinX -= kSpin; break;
        case '2': s.spinX += kSpin; break;
        case '7': s.spinZ -= kSpin; break;
        case '9': s.spinZ += kSpin; break;
        case 'w': case 'W':
            fillScreen(services, 1);
            s.drawMode = 0;
            break;
        case 'e': case 'E': s.drawMode = 1; break;
        case 'r': case 'R': s.drawMode = 2; break;
        default: break;
    }
    // clang-format on
}

void runObjectShow(Demo& demo) {
    DisplayServices& services = demo.services;
    if (!demo.show) prepareObjectShow(demo);
    ObjectShowState& s = *demo.show;
    const Watching watched(demo.watch.show, s);

    // The mode set clears the screen and loads the default palette; nothing more is
    // drawn until the recording selects an object.
    setMode(services, VideoMode::Vga320x200x256);
    startMotion(s);
    openFile(services, "3drec.001", kShowRecordingFile);
    playObjectShow(demo);
}

void playObjectShow(Demo& demo) {
    DisplayServices& services = demo.services;
    ObjectShowState& s = *demo.show;
    for (;;) {
        // Everything the loop carries from one frame to the next is in the show's
        // state and the recording's open file: a run can be taken up again here.
        if (demo.loopTop) demo.loopTop();
        // Only a lower-case "x" quits; any other typed key is thrown away.
        if (readKey(services) == "x") throw QuitRequest{0};
        advanceRecording(services, s);
        if (s.keyByte != 0) runShowCommand(services, s, static_cast<uint8_t>(s.keyByte));
        moveObject(s);
        if (s.objectId == 4) {
            buildWave(s, s.wavePhase);
            if (++s.wavePhase == 314) s.wavePhase = 0;
        }
        rotatePoints(s);
        translatePoints(s);
        projectPoints(s);
        if (s.pointCount > 0) services.pc.spend(cost::show::pointTransformNs * s.pointCount);
        drawPoints(services, s);
        if (s.bytesConsumed == kShowRecordingBytes) break;
        if (services.skipState == SkipState::Running) pollKeyboard(services);
        if (services.skipState == SkipState::EscapeSeen) break;
    }

    s.bytesConsumed = 0;
    closeFile(services, kShowRecordingFile);
}

}  // namespace retrace
