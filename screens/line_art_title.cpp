// The title screen: a word in outlined letters drawn one segment at a time, each
// letter flood-filled as soon as it is closed, the small caption and its magnified
// copy, and two lines of text. The same routine run in colour 0 erases all of it at
// the same pace, segment by segment over the first pass.
#include "screens/line_art_title.h"

#include <array>
#include <cmath>

#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/pacing.h"
#include "runtime/real.h"
#include "runtime/text_output.h"
#include "state/demo_state.h"

namespace retrace {

// The artwork, titleShapes(), is drawn in data/src/title.txt and built into the
// program by tools/build/make_title_art.

void drawLineArtTitle(Demo& demo, int16_t colour) {
    DisplayServices& services = demo.services;
    auto pause = [&](int16_t frames) {
        waitFrames(services, frames);
        return services.skipState == SkipState::EscapeSeen;
    };
    auto drawOutline = [&](const TitleOutline& o) {
        for (std::size_t k = 1; k < o.count; ++k) {
            line(services, o.points[k - 1].x, o.points[k - 1].y, o.points[k].x, o.points[k].y,
                 colour);
            if (pause(10)) return false;
        }
        return true;
    };

    for (const TitleShape& shape : titleShapes()) {
        if (shape.isBox) {
            filledBox(services, shape.boxFrom.x, shape.boxFrom.y, shape.boxTo.x, shape.boxTo.y,
                      colour);
            if (pause(10)) return;
            continue;
        }
        if (!drawOutline(shape.outer) || !drawOutline(shape.inner)) return;
        int paint = 0;
        if (colour == 15) paint = toInt16(floorReal(Real(random(services)) * 255));
        floodFill(services, shape.fill.x, shape.fill.y, paint, colour);
        if (pause(10)) return;
    }

    setTextColour(services, colour / 15);
    setCursor(services, 1, 1);
    printLine(services, "ORB!");
    if (pause(70)) return;

    // Each pixel of the small caption becomes an 8x8 block, shaded by a sine down the
    // letters and a cosine across them.
    // The sine depends on the row and the cosine on the column alone: each is taken
    // once, with the same value as in the pixel's own expression.
    const Real c = colour;
    std::array<Real, 256> cosines;
    for (int j = 0; j < 256; ++j) cosines[j] = cos(Real(j) / 45);
    for (int i = 0; i < 64; ++i) {
        const Real sine = sin(Real(i) / 45);
        for (int j = 0; j < 256; ++j) {
            const int d = readPixel(services, j / 8, i / 8);
            const Real value = d * (sine * c + cosines[j] * c + 2 * c);
            setPixel(services, j + 40, i + 100, toInt16(value));
        }
    }
    if (pause(140)) return;

    setTextColour(services, colour);
    setCursor(services, 22, 10);
    printLine(services, "Not so serious side :)");
    printLine(services, "Just for fun or boredom to draw anything");
}

}  // namespace retrace
