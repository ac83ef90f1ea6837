// The wavy caption: a small line of text redrawn across the screen, each of its pixels
// a box whose colour follows a sine running diagonally through the letters and
// growing toward their lower rows. Drawn once, bottom row first and right to left, so
// that where two boxes share a column or a row the one drawn later wins.
#include "screens/wavy_caption.h"

#include <cmath>

#include "runtime/draw.h"
#include "runtime/real.h"
#include "runtime/text_output.h"
#include "state/demo_state.h"

namespace retrace {

namespace {

constexpr float kStep = 2.8f;  // the box width, single precision as stored

int boxColumn(int m) {
    return toInt32(Real(m) * kStep);
}

}  // namespace

void drawWavyCaption(Demo& demo) {
    DisplayServices& services = demo.services;
    setMode(services, VideoMode::Vga320x200x256);
    setTextColour(services, 15);
    setCursor(services, 1, 1);
    printLine(services, "Still Sucking?");
    for (int n = 7; n >= 0; --n) {
        for (int m = 111; m >= 0; --m) {
            const int a = readPixel(services, m, n);
            const int weight = a * (n + 1);
            const int16_t colour = toInt16(weight * sin(Real(n + m) / 45));
            filledBox(services, boxColumn(m), 16 * n + 32, boxColumn(m + 1), 16 * n + 48, colour);
        }
    }
}

}  // namespace retrace
