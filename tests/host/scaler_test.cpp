// Scaling pictures to 4:3: the rectangle, and sharp bilinear against nearest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "host/scaler.h"

namespace retrace::host {
namespace {

// A picture of `width` x `height` pixels, each pixel from `colour(x, y)`.
template <typename F>
Picture makePicture(int width, int height, F colour) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            p.pixels[static_cast<std::size_t>(y) * width + x] = colour(x, y);
    }
    return p;
}

constexpr Rgb6 kWhite = packRgb6(63, 63, 63);

TEST(Scaling, FourByThreeFitsAndCentres) {
    const struct {
        int w, h;
        Rect expected;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},    {1920, 1080, {240, 0, 1440, 1080}},
        {800, 1000, {0, 200, 800, 600}}, {1, 1, {0, 0, 1, 1}},
        {0, 50, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rect r = fitFourByThree(c.w, c.h);
        EXPECT_EQ((std::array{r.x, r.y, r.width, r.height}),
                  (std::array{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.w << "x" << c.h;
    }
}

TEST(Scaling, WholeMultiplesAreExactCopiesOfEachPixel) {
    const Picture p =
        makePicture(8, 6, [](int x, int y) { return (x + y) % 2 ? kWhite : packRgb6(0, 0, 0); });
    for (ScaleFilter filter : {ScaleFilter::SharpBilinear, ScaleFilter::Nearest}) {
        Scaler scaler(32, 18, filter);
        std::vector<uint32_t> out;
        scaler.scale(p, shownRegion(p, false), out);
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(out[static_cast<std::size_t>(y) * 32 + x], toRgb8(p.at(x / 4, y / 3)))
                    << x << "," << y;
            }
        }
    }
}

// Sharp bilinear blends only the host pixels on the seams between two source
// pixels, at most one on each seam, at 1.6, 2.5, 3.7 and 6.4 times the width; plain
// bilinear would blend nearly all of them, nearest none.
TEST(Scaling, SharpBilinearBlendsOnlyAtTheSeams) {
    const Picture p =
        makePicture(10, 1, [](int x, int) { return x % 2 ? kWhite : packRgb6(0, 0, 0); });
    for (const int target : {16, 25, 37, 64}) {
        for (ScaleFilter filter : {ScaleFilter::SharpBilinear, ScaleFilter::Nearest}) {
            Scaler scaler(target, 1, filter);
            std::vector<uint32_t> out;
            scaler.scale(p, shownRegion(p, false), out);
            int blended = 0;
            for (uint32_t px : out) blended += px != 0 && px != 0xFFFFFF;
            if (filter == ScaleFilter::Nearest) {
                EXPECT_EQ(blended, 0) << target;
            } else {
                EXPECT_LE(blended, 9) << target;
            }
            // From twice the width, every source pixel still shows, in its own colour,
            // at its own place.
            for (int x = 0; x < 10 && target >= 20; ++x) {
                const int centre = static_cast<int>((x + 0.5) * target / 10);
                EXPECT_EQ(out[centre], toRgb8(p.at(x, 0))) << target << " pixel " << x;
            }
        }
    }
}

TEST(Scaling, DoubledLinesScaleAsTheirRowAndTheBorderCanBeHidden) {
    // Rows of two equal lines, as the 200-row modes scan them; a border of one
    // pixel and one line of colour 1 around it.
    Picture p = makePicture(6, 10, [](int x, int y) {
        if (x == 0 || x == 5 || y == 0 || y == 9) return packRgb6(1, 0, 0);
        return packRgb6(static_cast<uint8_t>(4 * ((y - 1) / 2)), 0, 0);
    });
    p.borderLeft = 1;
    p.borderTop = 1;
    const PictureRegion region = shownRegion(p, true);
    EXPECT_EQ((std::array{region.x, region.y, region.width}), (std::array{1, 1, 4}));
    EXPECT_EQ(region.height, scanTiming(p.mode).visibleLines);  // as the mode says
    const PictureRegion inner{1, 1, 4, 8};
    Scaler scaler(8, 24, ScaleFilter::SharpBilinear);
    std::vector<uint32_t> out;
    scaler.scale(p, inner, out);
    std::set<uint32_t> colours(out.begin(), out.end());
    EXPECT_EQ(colours.count(toRgb8(packRgb6(1, 0, 0))), 0u);  // no border
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(out[static_cast<std::size_t>(row * 6 + 3) * 8],
                  toRgb8(packRgb6(static_cast<uint8_t>(4 * row), 0, 0)))
            << row;
    }
}

TEST(Scaling, SixBitColoursExpandAsThePcHandsThemOut) {
    // Bits above six in a component are not looked at.
    std::vector<Rgb6> line{0xFFFFFFFFu, 0xC0C0C0C0u};
    for (uint8_t v = 0; v < 64; ++v) {
        const uint32_t e = (v * 255u + 31u) / 63u;
        EXPECT_EQ(toRgb8(packRgb6(v, 0, 63 - v)), e << 16 | ((63u - v) * 255u + 31u) / 63u)
            << int(v);
        line.push_back(packRgb6(v, static_cast<uint8_t>(63 - v), v));
    }
    std::vector<uint32_t> expanded(line.size());
    expandToRgb8(line.data(), expanded.data(), line.size());
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_EQ(expanded[i], toRgb8(line[i])) << i;
}

// A picture of `mode`'s size and border, noise in every pixel; the 200-row modes
// show each row on two lines, as they scan it.
Picture noisePicture(VideoMode mode, uint32_t seed) {
    const ScanTiming& t = scanTiming(mode);
    const bool doubled = mode == VideoMode::Vga320x200x256 || mode == VideoMode::Cga320x200x4;
    Picture p = makePicture(t.pictureWidth(), t.pictureHeight(), [&](int, int) {
        seed = seed * 1103515245u + 12345u;
        return packRgb6(seed >> 10 & 63, seed >> 16 & 63, seed >> 22 & 63);
    });
    p.mode = mode;
    p.dotsPerPixel = t.dotsPerPixel;
    p.borderLeft = t.sideBorderPixels();
    p.borderTop = t.topBorderLines;
    for (int y = p.borderTop + 1; doubled && y < p.borderTop + t.visibleLines; y += 2) {
        std::copy_n(&p.pixels[static_cast<std::size_t>(y - 1) * p.width], p.width,
                    &p.pixels[static_cast<std::size_t>(y) * p.width]);
    }
    return p;
}

// Flags every line that shows exactly the line above, as the scanout says of the
// second scan of a row.
void flagRepeats(Picture& p) {
    const auto width = static_cast<std::size_t>(p.width);
    p.repeatsLineAbove.assign(static_cast<std::size_t>(p.height), 0);
    for (std::size_t y = 1; y < p.repeatsLineAbove.size(); ++y) {
        p.repeatsLineAbove[y] = std::equal(&p.pixels[y * width], &p.pixels[y * width + width],
                                           &p.pixels[y * width - width]);
    }
}

// The fast scaler draws what the plain one does, to the byte, for every mode's
// picture with and without its border, at the window's and the video's sizes, a
// fullscreen 4:3 area, sizes that are no whole multiple and a window smaller than
// the picture; with the processor's wide vectors, where it has them, and without;
// with the lines that repeat the line above flagged, as the scanout hands them out,
// and without; with the rows stored past the cache, as for a window's surface.
TEST(Scaling, FastScalerDrawsWhatThePlainOneDoes) {
    const std::pair<int, int> targets[] = {{960, 720},  {1280, 960}, {1440, 1080},
                                           {1000, 750}, {655, 491},  {160, 120}};
    const bool hasWide = Scaler::wideVectors;
    const struct {
        VideoMode mode;
        bool wide, flagged, stream;
    } runs[] = {{VideoMode::Text80x25, false, false, false},
                {VideoMode::Vga320x200x256, false, false, false},
                {VideoMode::Vga640x480x16, false, false, false},
                {VideoMode::Cga320x200x4, false, false, false},
                {VideoMode::Text80x25, hasWide, false, false},
                {VideoMode::Vga320x200x256, hasWide, false, false},
                {VideoMode::Vga640x480x16, hasWide, false, false},
                {VideoMode::Vga320x200x256, false, true, true},
                {VideoMode::Cga320x200x4, hasWide, true, false},
                {VideoMode::Vga320x200x256, hasWide, true, true}};
    for (const auto& [mode, wide, flagged, stream] : runs) {
        Scaler::wideVectors = wide;
        Picture p = noisePicture(mode, static_cast<uint32_t>(mode) + 7);
        if (flagged) flagRepeats(p);
        for (bool hideBorder : {false, true}) {
            const PictureRegion region = shownRegion(p, hideBorder);
            for (const auto& [w, h] : targets) {
                for (ScaleFilter filter : {ScaleFilter::SharpBilinear, ScaleFilter::Nearest}) {
                    Scaler scaler(w, h, filter);
                    scaler.streamOutput = stream;
                    std::vector<uint32_t> fast, plain;
                    scaler.scale(p, region, fast);
                    Scaler::scaleReference(p, region, w, h, filter, plain);
                    ASSERT_TRUE(fast == plain)
                        << "mode " << static_cast<int>(mode) << (hideBorder ? " hidden" : "")
                        << (wide ? " wide" : "") << (flagged ? " flagged" : "")
                        << (stream ? " streamed" : "") << " to " << w << "x" << h
                        << (filter == ScaleFilter::Nearest ? " nearest" : "");
                }
            }
        }
    }
    Scaler::wideVectors = hasWide;
}

// Drawing only the rows of the lines that changed, over the scaling of the picture
// before, leaves the whole target as a full scaling of the new picture, and says
// which rows it drew.
TEST(Scaling, ChangedLinesRedrawJustTheirRows) {
    Picture before = noisePicture(VideoMode::Vga320x200x256, 1);
    const Picture fresh = noisePicture(VideoMode::Vga320x200x256, 2);
    const struct {
        std::vector<int> lines;  // picture lines taken from the fresh picture
        bool hideBorder, flagged;
    } cases[] = {
        {{}, false, false},         {{0}, false, false},      {{414}, false, false},
        {{100, 101}, false, false}, {{50, 300}, true, false}, {{0, 1, 2, 3}, true, false},
        {{8, 9}, true, false},      {{100}, false, true},     {{101, 102}, false, true},
        {{8, 9}, true, true},
    };
    for (const auto& c : cases) {
        if (c.flagged) flagRepeats(before);
        Picture after = before;
        std::vector<uint8_t> changed(static_cast<std::size_t>(after.height), 0);
        for (int line : c.lines) {
            std::copy_n(&fresh.pixels[static_cast<std::size_t>(line) * fresh.width], fresh.width,
                        &after.pixels[static_cast<std::size_t>(line) * after.width]);
            changed[static_cast<std::size_t>(line)] = 1;
        }
        if (c.flagged) flagRepeats(after);
        const PictureRegion region = shownRegion(after, c.hideBorder);
        Scaler scaler(960, 720, ScaleFilter::SharpBilinear);
        std::vector<uint32_t> target, expected, old;
        scaler.scale(before, region, target);
        old = target;
        const Scaler::RowSpan span =
            scaler.scaleChanged(after, region, target.data(), 960, changed);
        scaler.scale(after, region, expected);
        ASSERT_TRUE(target == expected) << c.lines.size() << " lines";
        // The span holds every row that differs, and starts and ends on one.
        int first = 720, end = 0;
        for (int y = 0; y < 720; ++y) {
            if (!std::equal(&old[y * 960u], &old[y * 960u + 960], &expected[y * 960u])) {
                first = std::min(first, y);
                end = y + 1;
            }
        }
        if (end == 0) {
            EXPECT_EQ(span.first, span.end);
        } else {
            EXPECT_EQ((std::array{span.first, span.end}), (std::array{first, end}));
        }
    }
}

}  // namespace
}  // namespace retrace::host
