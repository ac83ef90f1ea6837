// The any-key screen in the 640x480x16 mode: the prompt, a fan of lines that takes
// new colours on every pass, white circles that grow and are erased to leave rings,
// and, once a key is typed, circles spreading from the centre and a black disc.
// Nothing here waits for the retrace: each drawing call charges the machine's own
// time from the table of costs, which sets the pace of the passes.
#include "screens/any_key_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pc/costs.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/pacing.h"
#include "runtime/real.h"
#include "runtime/text_output.h"
#include "state/demo_state.h"

namespace retrace {

namespace {

constexpr char kPrompt[] = "Press the\"any key\" button to continue.. ;-)";

// The points a line steps through, end points included.
uint64_t linePoints(int x1, int y1, int x2, int y2) {
    return static_cast<uint64_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1))) + 1;
}

// The points of a midpoint circle: eight per step, about r / sqrt(2) + 1 steps.
uint64_t circlePoints(int radius) {
    return 8 * (static_cast<uint64_t>(radius) * 181 / 256 + 1);
}

void costedLine(DisplayServices& services, int x1, int y1, int x2, int y2, int colour) {
    line(services, x1, y1, x2, y2, colour);
    services.pc.spend(cost::anyKey::callNs + cost::anyKey::pointNs * linePoints(x1, y1, x2, y2));
}

void costedCircle(DisplayServices& services, int x, int y, int radius, int colour) {
    circle(services, x, y, radius, colour);
    services.pc.spend(cost::anyKey::callNs + cost::anyKey::pointNs * circlePoints(radius));
}

void idleCount(DisplayServices& services) {
    services.pc.spend(16384 * cost::anyKey::idleStepNs);
}

int16_t wholePart(Real x) {
    return toInt16(floorReal(x));
}

}  // namespace

void runAnyKeyScreen(Demo& demo) {
    DisplayServices& services = demo.services;
    setMode(services, VideoMode::Vga640x480x16);

    int16_t ringColour = 15;
    int16_t ringRadius = 0;
    int16_t ringX = 0, ringY = 0;
    int16_t ringErasing = 0;

    for (;;) {
        pollKeyboard(services);
        if (services.skipState == SkipState::EscapeSeen) return;
        setTextColour(services, 15);
        setCursor(services, 15, 18);
        printLine(services, kPrompt);
        services.pc.spend(cost::anyKey::callNs + cost::anyKey::characterNs * (sizeof kPrompt - 1));

        const int16_t fanDivisor = wholePart(Real(random(services)) * 63 + 1);
        for (int e = 1; e <= 640; e += 15) {
            costedLine(services, e, 480, 640, 480 - e, toInt16(Real(e) / fanDivisor));
        }

        ++ringRadius;
        costedCircle(services, ringX, ringY, ringRadius, ringColour);
        if (ringRadius == 30) {
            ringRadius = 0;
            ringColour = 0;
            ringErasing = 1;
            continue;
        }
        if (ringErasing == 1 && ringRadius == 29) {
            ringRadius = 0;
            ringColour = 15;
            ringX = wholePart(Real(random(services)) * 640);
            ringY = wholePart(Real(random(services)) * 480);
            ringErasing = 0;
        }
        if (!readKey(services).empty()) break;
    }

    // Circles spreading from the centre, white until radius 263, then down the palette.
    for (int b = 1; b <= 480; ++b) {
        pollKeyboard(services);
        if (services.skipState == SkipState::EscapeSeen) return;
        costedCircle(services, 320, 240, b, toInt16(31 - Real(b) / 16));
        idleCount(services);
    }
    // The black disc.
    for (int b = 1; b <= 640; ++b) {
        pollKeyboard(services);
        if (services.skipState == SkipState::EscapeSeen) return;
        costedCircle(services, 320, 240, b, 0);
        idleCount(services);
    }
}

}  // namespace retrace
