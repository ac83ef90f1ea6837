#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace retrace {

struct Demo;

// colour 15 draws the title screen, colour 0 erases it step by step.
void drawLineArtTitle(Demo& demo, int16_t colour);

// The title's artwork, drawn in data/src/title.txt and built into the program by
// tools/build/make_title_art: nine shapes in drawing order. An outline is a closed run of
// points, each segment starting where the one before it ended.
struct TitlePoint {
    int x = 0, y = 0;
};
struct TitleOutline {
    const TitlePoint* points = nullptr;
    std::size_t count = 0;  // points; segments are count - 1
};
struct TitleShape {
    TitleOutline outer;
    TitleOutline inner;         // a second closed outline inside the first, or empty
    TitlePoint fill;            // inside outer, outside inner
    bool isBox = false;         // one filled box instead of outlines and a fill
    TitlePoint boxFrom, boxTo;  // the box's opposite corners
};
const std::array<TitleShape, 9>& titleShapes();

}  // namespace retrace
