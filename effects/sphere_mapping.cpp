#include "effects/sphere_mapping.h"

#include "display/dos.h"
#include "display/files.h"
#include "display/pacing.h"
#include "display/palette.h"
#include "display/real.h"
#include "state/demo_state.h"

namespace retrace {

namespace {
constexpr int kBoxSize = 128;
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kLensFile = 1;
}  // namespace

void setSpherePalette(Services& sv) {
    setGradient(sv, 0, 31, 0, 0, 0, 63, 0, 0);
    setGradient(sv, 32, 63, 63, 0, 0, 63, 0, 63);
    setGradient(sv, 64, 95, 63, 0, 63, 0, 63, 63);
    setGradient(sv, 96, 127, 0, 63, 63, 0, 0, 0);
    setGradient(sv, 128, 159, 0, 0, 31, 31, 0, 31);
    setGradient(sv, 160, 191, 31, 0, 31, 31, 0, 63);
    setGradient(sv, 192, 223, 31, 0, 63, 0, 47, 63);
    setGradient(sv, 224, 254, 0, 47, 63, 0, 0, 31);
}

void loadSphereMap(Services& sv, SphereMap& map) {
    openFile(sv, "sphrprec.dat", kLensFile);
    for (int16_t& entry : map) {
        const int32_t column = readByte(sv, kLensFile);
        const int32_t row = readByte(sv, kLensFile);
        entry = wrap16(row * kBoxSize + column);
    }
    map[kSphereCentreEntry] = wrap16(map[kSphereCentreEntry] + 1);
    closeFile(sv, kLensFile);
}

SphereMapping::SphereMapping(Demo& d) : demo(d) {}

void SphereMapping::prepareTables() {
    loadSphereMap(demo.sv, sphereMap);
    fillPlasmaWaves(demo.waves());
    buildFoldTable(foldTable);
    resetMotion();
}

void SphereMapping::resetMotion() {
    frameCount = phaseA = phaseB = 0;
    ballX = 91.0f;
    ballVX = 1.0f;
    ballY = -96.0f;
    ballVY = 0.0f;
    gravity = 0.0f;
    floorY = 134;
    fadeInStep = fadeOutStep = 0;
    fadingOut = false;
}

bool SphereMapping::frame() {
    Services& sv = demo.sv;
    Pc& pc = sv.pc;
    ++frameCount;
    if (++phaseA == 101) phaseA = 0;
    if (++phaseB == 396) phaseB = 0;

    if (frameCount == 256) gravity = 0.02f;
    if (frameCount == 1024) floorY = 654;
    if (frameCount == 1280) fadingOut = true;

    const PaletteTables& saved = sv.savedPalette;
    if (fadeInStep < 256) {
        ++fadeInStep;
        const long double t = fadeInStep;
        pc.out(port::dacWriteIndex, 0);
        for (int e = 0; e < 256; ++e) {
            for (int16_t c : {saved.red[e], saved.green[e], saved.blue[e]}) {
                pc.out(port::dacData, static_cast<uint8_t>(toInt16(63 + t * (c - 63) / 256)));
            }
        }
    }
    if (fadingOut) {
        if (fadeOutStep >= 256) return false;
        ++fadeOutStep;
        const long double t = fadeOutStep;
        pc.out(port::dacWriteIndex, 0);
        for (int e = 0; e < 256; ++e) {
            for (int16_t c : {saved.red[e], saved.green[e], saved.blue[e]}) {
                pc.out(port::dacData, static_cast<uint8_t>(toInt16(c - t * c / 256)));
            }
        }
    }

    ballX += ballVX;
    if (ballX > 254.0f || ballX < 65.0f) ballVX = -ballVX;
    ballVY += gravity;
    ballY += ballVY;
    if (ballY > floorY) {
        ballY -= ballVY;
        ballVY = -ballVY * 0.8f;
    }
    left = static_cast<int16_t>(toInt16(ballX) - 63);
    top = static_cast<int16_t>(toInt16(ballY) - 63);

    drawPixels();
    return true;
}

void SphereMapping::drawPixels() {
    const auto& waveA = demo.waves().waveA;
    const auto& waveB = demo.waves().waveB;
    uint8_t* vram = demo.sv.pc.videoMemory();
    const int pa = phaseA, pb = phaseB;

    // The plasma at a source position, shared by the background and the ball.
    auto plasma = [&](int sx, int sy) {
        return foldTable[waveB[pb + sy] + waveA[sx + sy] +
                         waveA[waveB[pb + sx] - waveA[sx - sy - pa]] + waveA[sx]];
    };

    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = vram + y * kWidth;
        const int boxRow = y - top;
        if (boxRow < 0 || boxRow >= kBoxSize) {
            for (int x = 0; x < kWidth; ++x) row[x] = static_cast<uint8_t>(plasma(x, y));
            continue;
        }
        for (int x = 0; x < left; ++x) row[x] = static_cast<uint8_t>(plasma(x, y));
        const int16_t* lens = sphereMap.data() + boxRow * kBoxSize;
        for (int c = 0; c < kBoxSize; ++c) {
            const int x = left + c;
            const int e = lens[c];
            const int sx = left + e % kBoxSize;
            const int sy = top + e / kBoxSize;
            const int offset = (sx == x && sy == y) ? 0 : 128;
            row[x] = static_cast<uint8_t>(plasma(sx, sy) + offset);
        }
        for (int x = left + kBoxSize; x < kWidth; ++x) row[x] = static_cast<uint8_t>(plasma(x, y));
    }
}

void runSphereMapping(Demo& demo) {
    Services& sv = demo.sv;
    setSpherePalette(sv);
    readPalette(sv);
    sv.savedPalette.red[255] = 0;
    sv.savedPalette.green[255] = 0;
    sv.savedPalette.blue[255] = 31;
    setGradient(sv, 0, 255, 63, 63, 63, 63, 63, 63);
    waitFrames(sv, 210);

    SphereMapping effect(demo);
    effect.prepareTables();
    while (!readKey(sv).empty()) {
    }
    while (effect.frame()) {
        if (frameEndAndCheckSkip(sv)) return;
    }
}

}  // namespace retrace
