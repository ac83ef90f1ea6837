// The title screen: a word in outlined letters drawn one segment at a time, each
// letter flood-filled as soon as it is closed, the small caption and its magnified
// copy, and two lines of text. The same routine run in colour 0 erases all of it at
// the same pace, segment by segment over the first pass.
#include "screens/line_art_title.h"

#include <array>
#include <cmath>

#include "display/dos.h"
#include "display/draw.h"
#include "display/pacing.h"
#include "display/real.h"
#include "display/text_output.h"
#include "state/demo_state.h"

namespace retrace {

namespace {

// The artwork reads "ARCADIAN". The first A stands on two legs round a notch and
// has its counter as the inner outline; the second A is a triangle with a triangular
// hole, the only form three segments allow. The d is a bowl with the box for its
// stem, the I flares at both ends, the last A has a crossbar that stops short of its
// right leg (an outline without a hole), and the N leans out over the rest of the
// word, its stems tapering to points. Every shape keeps a gap of at least one pixel
// to its neighbours: in the erasing pass a fill is bounded by black only, and would
// run through a neighbour's white outline that touched it.
constexpr TitlePoint kA[] = {{20, 80}, {40, 20}, {60, 80}, {40, 62}, {20, 80}};
constexpr TitlePoint kACounter[] = {{34, 54}, {40, 36}, {46, 54}, {34, 54}};
// Stem, a bowl with a flat top, and a leg that ends in a point.
constexpr TitlePoint kR[] = {{66, 20}, {90, 20}, {99, 32}, {80, 44}, {99, 70},
                             {76, 54}, {76, 70}, {66, 70}, {66, 20}};
// Cut corners and a back that bulges a little.
constexpr TitlePoint kC[] = {{108, 30}, {129, 30}, {129, 38}, {111, 38}, {111, 62}, {129, 62},
                             {129, 70}, {108, 70}, {102, 64}, {100, 50}, {102, 36}, {108, 30}};
constexpr TitlePoint kDelta[] = {{131, 70}, {140, 20}, {150, 70}, {131, 70}};
constexpr TitlePoint kDeltaHole[] = {{136, 62}, {140, 42}, {144, 62}, {136, 62}};
constexpr TitlePoint kBowl[] = {{166, 38}, {182, 38}, {182, 60}, {160, 60}, {166, 38}};
constexpr TitlePoint kI[] = {{200, 20}, {215, 20}, {211, 45}, {215, 70},
                             {200, 70}, {204, 45}, {200, 20}};
constexpr TitlePoint kOpenA[] = {{225, 60}, {234, 20}, {241, 20}, {250, 60}, {243, 60}, {237, 32},
                                 {235, 44}, {238, 44}, {238, 50}, {233, 50}, {231, 60}, {225, 60}};
constexpr TitlePoint kN[] = {{252, 68}, {266, 5},  {287, 42}, {305, 5},
                             {291, 68}, {270, 31}, {252, 68}};

template <std::size_t N>
constexpr TitleOutline outline(const TitlePoint (&p)[N]) {
    return {p, N};
}

TitleShape letter(TitleOutline outer, TitleOutline inner, TitlePoint fill) {
    TitleShape s;
    s.outer = outer;
    s.inner = inner;
    s.fill = fill;
    return s;
}

TitleShape box(TitlePoint from, TitlePoint to) {
    TitleShape s;
    s.isBox = true;
    s.boxFrom = from;
    s.boxTo = to;
    return s;
}

}  // namespace

const std::array<TitleShape, 9>& titleShapes() {
    static const std::array<TitleShape, 9> shapes{
        letter(outline(kA), outline(kACounter), {40, 58}),
        letter(outline(kR), {}, {70, 45}),
        letter(outline(kC), {}, {105, 50}),
        letter(outline(kDelta), outline(kDeltaHole), {140, 66}),
        letter(outline(kBowl), {}, {170, 50}),
        box({180, 20}, {190, 60}),
        letter(outline(kI), {}, {207, 30}),
        letter(outline(kOpenA), {}, {229, 55}),
        letter(outline(kN), {}, {279, 37}),
    };
    return shapes;
}

void drawLineArtTitle(Demo& demo, int16_t colour) {
    Services& sv = demo.sv;
    auto pause = [&](int16_t frames) {
        waitFrames(sv, frames);
        return sv.skipState == kSkipEscapeSeen;
    };
    auto drawOutline = [&](const TitleOutline& o) {
        for (std::size_t k = 1; k < o.count; ++k) {
            line(sv, o.points[k - 1].x, o.points[k - 1].y, o.points[k].x, o.points[k].y, colour);
            if (pause(10)) return false;
        }
        return true;
    };

    for (const TitleShape& shape : titleShapes()) {
        if (shape.isBox) {
            filledBox(sv, shape.boxFrom.x, shape.boxFrom.y, shape.boxTo.x, shape.boxTo.y, colour);
            if (pause(10)) return;
            continue;
        }
        if (!drawOutline(shape.outer) || !drawOutline(shape.inner)) return;
        int paint = 0;
        if (colour == 15) paint = toInt16(floorReal(Real(random(sv)) * 255));
        floodFill(sv, shape.fill.x, shape.fill.y, paint, colour);
        if (pause(10)) return;
    }

    setTextColour(sv, colour / 15);
    setCursor(sv, 1, 1);
    printLine(sv, "ORB!");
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
            const int d = readPixel(sv, j / 8, i / 8);
            const Real value = d * (sine * c + cosines[j] * c + 2 * c);
            setPixel(sv, j + 40, i + 100, toInt16(value));
        }
    }
    if (pause(140)) return;

    setTextColour(sv, colour);
    setCursor(sv, 22, 10);
    printLine(sv, "Not so serious side :)");
    printLine(sv, "Just for fun or boredom to draw anything");
}

}  // namespace retrace
