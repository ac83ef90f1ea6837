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

// The artwork reads "ACEDdLEV". Letters 1 and 4 have a hole; their fill points lie
// between the outer and the inner outline. The "d" is a bowl with a box for its stem.
// Every shape keeps a gap of at least one pixel to its neighbours: in the erasing
// pass a fill is bounded by black only, and would run through a neighbour's white
// outline that touched it.
constexpr TitlePoint kA[] = {{20, 80}, {35, 20}, {45, 20}, {60, 80}, {20, 80}};
constexpr TitlePoint kAHole[] = {{33, 64}, {40, 36}, {47, 64}, {33, 64}};
constexpr TitlePoint kC[] = {{65, 20}, {98, 20}, {98, 30}, {76, 30}, {76, 60},
                             {98, 60}, {98, 70}, {65, 70}, {65, 20}};
// An E whose middle arm ends in a point.
constexpr TitlePoint kE[] = {{102, 30}, {129, 30}, {129, 38}, {111, 38}, {111, 46}, {124, 50},
                             {111, 54}, {111, 62}, {129, 62}, {129, 70}, {102, 70}, {102, 30}};
constexpr TitlePoint kD[] = {{132, 20}, {150, 45}, {132, 70}, {132, 20}};
constexpr TitlePoint kDHole[] = {{137, 36}, {144, 45}, {137, 54}, {137, 36}};
constexpr TitlePoint kBowl[] = {{160, 46}, {181, 32}, {181, 70}, {165, 70}, {160, 46}};
constexpr TitlePoint kL[] = {{195, 20}, {205, 20}, {205, 61}, {220, 61},
                             {220, 70}, {195, 70}, {195, 20}};
constexpr TitlePoint kE2[] = {{225, 20}, {250, 20}, {250, 27}, {233, 27}, {233, 36}, {245, 40},
                              {233, 44}, {233, 53}, {250, 53}, {250, 60}, {225, 60}, {225, 20}};
// A tall V that leans out over the rest of the word.
constexpr TitlePoint kV[] = {{253, 12}, {266, 12}, {280, 50}, {292, 5},
                             {305, 5},  {283, 68}, {253, 12}};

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
        letter(outline(kA), outline(kAHole), {40, 72}),
        letter(outline(kC), {}, {70, 45}),
        letter(outline(kE), {}, {106, 50}),
        letter(outline(kD), outline(kDHole), {135, 60}),
        letter(outline(kBowl), {}, {170, 55}),
        box({180, 20}, {190, 60}),
        letter(outline(kL), {}, {200, 40}),
        letter(outline(kE2), {}, {229, 40}),
        letter(outline(kV), {}, {283, 62}),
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
