/*
 * Builds the point sets of the procedural objects straight into the show's model arrays. The solid
 * shapes start as 16 points that are revolved, or as a cube's edges, in the lowest slots; that
 * first shape is then copied into the blocks after it until 4096 slots are filled. Because each
 * shape fills one consecutive block, the show reveals another shape just by raising pointCount.
 * The wave instead reads a sine table, which must be filled before its first frame.
 */
#include "object3d/procedural.h"

#include <cmath>

#include "object3d/renderer.h"
#include "runtime/dos.h"
#include "runtime/real.h"
#include "runtime/real_quick.h"
#include "support/frame_pass.h"

namespace retrace {

namespace {

struct Point {
    int16_t x, y, z;
};

void setPoint(ObjectShowState& s, int i, Point p) {
    s.modelX[i] = p.x;
    s.modelY[i] = p.y;
    s.modelZ[i] = p.z;
}

// The division is done in Real and rounded to single once, at the end.
float radians(Real degrees) {
    return toSingle(degrees / kDegreesPerRadian);
}
// When sinCosToSingle returns false, the cosine is computed in Real and then rounded to single.
float cosine(float r) {
    float s = 0, c = 0;
    return sinCosToSingle(r, s, c) ? c : toSingle(cos(Real(r)));
}
float sine(float r) {
    float s = 0, c = 0;
    return sinCosToSingle(r, s, c) ? s : toSingle(sin(Real(r)));
}

// floor(RND * span - span / 2): a whole offset in -span/2 .. span/2 - 1.
int16_t randomOffset(DisplayServices& services, int span) {
    const Real r = random(services);
    // With span 64, a draw of 0.75 gives 48 - 32 = 16.
    return toInt16(floorReal(r * span - span / 2));
}

// Copies b = 1 .. copies-1 of points 0 .. size-1, each shifted by three fresh offsets.
void copyWithOffsets(DisplayServices& services, ObjectShowState& s, int size, int copies,
                     int span) {
    // Starting at 1 leaves the source block unshifted and unwritten, so each copy is made from the
    // original points. The three draws per copy come in x, y, z order; reordering them changes the
    // field.
    for (int b = 1; b < copies; ++b) {
        const int16_t ox = randomOffset(services, span);
        const int16_t oy = randomOffset(services, span);
        const int16_t oz = randomOffset(services, span);
        for (int j = 0; j < size; ++j) {
            setPoint(
                s, size * b + j,
                {wrap16(s.modelX[j] + ox), wrap16(s.modelY[j] + oy), wrap16(s.modelZ[j] + oz)});
        }
    }
}

void buildCubeField(DisplayServices& services, ObjectShowState& s) {
    for (int a = 0; a <= 4; ++a) {
        // Runs -5, -3, -1, 1, 3, stopping short of 5 so that an edge does not repeat the corner
        // where another begins.
        const auto v = static_cast<int16_t>(2 * a - 5);
        setPoint(s, a, {v, 5, 5});
        setPoint(s, a + 5, {v, 5, -5});
        setPoint(s, a + 10, {v, -5, 5});
        setPoint(s, a + 15, {v, -5, -5});
        setPoint(s, a + 20, {-5, 5, v});
        setPoint(s, a + 25, {5, 5, v});
        setPoint(s, a + 30, {-5, -5, v});
        setPoint(s, a + 35, {5, -5, v});
        setPoint(s, a + 40, {5, v, 5});
        setPoint(s, a + 45, {5, v, -5});
        setPoint(s, a + 50, {-5, v, 5});
        setPoint(s, a + 55, {-5, v, -5});
    }
    // No edge reaches the corner (5, 5, 5); the last four slots all take it.
    for (int i = 60; i <= 63; ++i) setPoint(s, i, {5, 5, 5});
    copyWithOffsets(services, s, 64, 64, 64);
}

// Points 0..15 turned by b steps of `stepDegrees` into slots 16b + k, b = 1 .. turns.
// The angle is summed in single precision, as the shapes were drawn up.
template <typename Turn>
void revolve(ObjectShowState& s, int turns, float stepDegrees, Turn turn) {
    // Only the angle accumulates: each turn starts again from points 0..15, so the rounding to
    // whole coordinates does not build up.
    float g = 0.0f;
    for (int b = 1; b <= turns; ++b) {
        g = toSingle(Real(g) + stepDegrees);
        const float r = radians(g);
        const float cg = cosine(r), sg = sine(r);
        for (int k = 0; k < 16; ++k) {
            setPoint(s, 16 * b + k, turn(Point{s.modelX[k], s.modelY[k], s.modelZ[k]}, cg, sg));
        }
    }
}

void buildSphereField(DisplayServices& services, ObjectShowState& s) {
    for (int n = 0; n < 16; ++n) {
        // The profile is an arc from 90 to 255 degrees, from (0, 63) to (-16, -61), so it ends a
        // little before the lower pole.
        const float r = radians(90 + 11 * n);
        setPoint(s, n, {toInt16(cos(Real(r)) * 63), toInt16(sin(Real(r)) * 63), 0});
    }
    // Turns about the y axis; 15 steps of 22.5 degrees plus the profile itself close the circle
    // with 256 points.
    revolve(s, 15, 22.5f, [](Point p, Real cg, Real sg) {
        return Point{toInt16(p.x * cg - p.z * sg), p.y, toInt16(p.x * sg + p.z * cg)};
    });
    copyWithOffsets(services, s, 256, 16, 512);
}

void buildTorusField(DisplayServices& services, ObjectShowState& s) {
    for (int n = 0; n < 16; ++n) {
        const float r = radians(22 * n);
        setPoint(s, n, {toInt16(cos(Real(r)) * 64), toInt16(sin(Real(r)) * 64), 0});
    }
    // Stand the ring up in the y-z plane and move it out to the tube's centre radius.
    {
        const float r = radians(90);
        const Real cg = cosine(r), sg = sine(r);
        for (int k = 0; k < 16; ++k) {
            // Both old values are taken first, since modelX is overwritten before modelZ is
            // computed. Point 0 goes from (64, 0, 0) to (0, -192, 64).
            const Real t = s.modelX[k], z = s.modelZ[k];
            s.modelX[k] = toInt16(cg * t - z * sg);
            s.modelZ[k] = toInt16(sg * t + z * cg);
            s.modelY[k] = wrap16(s.modelY[k] - 192);
        }
    }
    // Turning about the z axis sweeps the ring into a torus of 32 x 16 = 512 points.
    revolve(s, 31, 11.25f, [](Point p, Real cg, Real sg) {
        return Point{toInt16(p.x * cg - p.y * sg), toInt16(p.x * sg + p.y * cg), p.z};
    });
    for (int b = 1; b <= 7; ++b) {
        const auto turnAngle = [&] {
            // Whole degrees from -90 to 89.
            const Real degrees = floorReal(Real(random(services)) * 180) - 90;
            return toSingle(degrees / kDegreesPerRadian);
        };
        const float p = turnAngle();
        const float q = turnAngle();
        const float w = turnAngle();
        const Real cp = cosine(p), sp = sine(p), cq = cosine(q), sq = sine(q);
        const Real cw = cosine(w), sw = sine(w);
        const Real ox = randomOffset(services, 1024);
        const Real oy = randomOffset(services, 1024);
        const Real oz = randomOffset(services, 1024);
        for (int j = 0; j < 512; ++j) {
            const Real X = s.modelX[j], Y = s.modelY[j], Z = s.modelZ[j];
            // Turns about y by q, then x by p, then z by w. The steps stay in single precision,
            // and only the final sum with the offset is rounded to a whole number.
            const Real x1 = toSingle(X * cq - Z * sq);
            const Real z1 = toSingle(X * sq + Z * cq);
            const Real y1 = toSingle(Y * cp - z1 * sp);
            const Real z2 = toSingle(Y * sp + z1 * cp);
            const Real x2 = toSingle(cw * x1 - y1 * sw);
            const Real y2 = toSingle(sw * x1 + y1 * cw);
            setPoint(s, 512 * b + j, {toInt16(ox + x2), toInt16(oy + y2), toInt16(oz + z2)});
        }
    }
}

}  // namespace

void fillWaveTable(ObjectShowState& s) {
    for (int k = 0; k < ObjectShowState::kWaveEntries; ++k) {
        // A full sine period is 2 pi * 50, about 314 entries, so a phase that wraps from 313 to 0
        // moves on almost without a jump.
        s.waveTable[k] = toInt16(sin(Real(k) / 50) * 48);
    }
}

void buildObject(DisplayServices& services, ObjectShowState& s, int16_t objectId) {
    fillScreen(services, 0);
    switch (objectId) {
        case 1:
            buildCubeField(services, s);
            break;
        case 2:
            buildSphereField(services, s);
            break;
        case 3:
            buildTorusField(services, s);
            break;
        default:
            break;  // the wave is made each frame by buildWave
    }
}

RETRACE_FRAME_PASS void buildWave(ObjectShowState& s, int16_t phase) {
    // The largest index used is 313 + 504 = 817, inside the table's 827 entries.
    int i = 0;
    for (int a = 0; a <= 504; a += 8) {
        for (int b = 0; b <= 504; b += 8) {
            // At phase 0, a = b = 80 fills slot 650 with x = z = -176 and y = 48 + 48 = 96.
            s.modelX[i] = static_cast<int16_t>(b - 256);
            s.modelZ[i] = static_cast<int16_t>(a - 256);
            s.modelY[i] = static_cast<int16_t>(s.waveTable[phase + b] + s.waveTable[phase + a]);
            ++i;
        }
    }
}

}  // namespace retrace
