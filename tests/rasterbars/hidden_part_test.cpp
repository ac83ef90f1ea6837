// The hidden part: its tables, its page, and what the beam shows of each trick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "rasterbars/hidden_part.h"
#include "runtime/dos.h"
#include "runtime/pacing.h"
#include "tests/support/rig.h"
#include "tests/support/run_program.h"

namespace retrace {
namespace {

using testing::Rig;

Rgb6 rgb(int r, int g, int b) {
    return packRgb6(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// v / 2 rounded to nearest, ties to even (31.5 -> 32, 30.5 -> 30).
int halfToEven(int v) {
    return v % 4 == 1 ? v / 2 : (v + 1) / 2;
}

// The left border shows DAC entry 0 as it stood when the beam drew the line.
Rgb6 background(const Picture& p, int visibleLine) {
    return p.at(0, p.borderTop + visibleLine);
}

// Runs `draw` and returns the picture of the frame that it drew in: the frame that
// ends at the first retrace after it.
template <typename Draw>
Picture pictureOf(Rig& rig, Draw draw) {
    rig.host.keepPictures = true;
    draw();
    waitRetraceStart(rig.services);
    return *rig.host.lastPicture;
}

TEST(ColourBars, ProfileAndPositions) {
    BarProfile profile;
    profile.fill(9);
    buildBarProfile(profile);
    // Up in steps of 2 from entry 168, 63 at 200 and 201, down to 1 at 232, 0 elsewhere.
    const struct {
        long entry;
        int level;
    } levels[] = {{167, 0},  {168, 0},  {169, 2},  {184, 32}, {199, 62}, {200, 63},
                  {201, 63}, {202, 61}, {216, 33}, {232, 1},  {233, 0}};
    for (const auto& l : levels) EXPECT_EQ(profile[l.entry], l.level) << l.entry;
    for (long i = profile.first; i <= profile.last; ++i) {
        if (i < 168 || i > 232) {
            ASSERT_EQ(profile[i], 0) << i;
        }
    }

    ColourBars bars;
    const struct {
        int16_t frame;
        std::array<int16_t, 3> position;
    } cases[] = {
        {0, {0, 0, 0}},
        {1, {5, 2, 3}},       // the three bars almost on top of each other
        {39, {120, 84, 90}},  // red at the top of its swing: 120 sin(1.56) = 119.993
        {-39, {-120, -84, -90}},
        {71, {36, 110, 90}},   // green at the top of its: 110 sin(1.578) = 109.997
        {157, {0, -37, -97}},  // red back at the middle after 2 pi 25 frames
    };
    for (const auto& c : cases) {
        placeColourBars(bars, c.frame);
        EXPECT_EQ(bars.barPosition, c.position) << c.frame;
    }
}

TEST(HiddenPage, LayoutAfterTheScroll) {
    // The lengths the page's layout asks for, line by line; the signature is 53 blanks
    // and seven letters.
    const std::array<int, 22> lengths{16, 77, 77, 0,  80, 80, 73, 0, 78, 79, 80,
                                      76, 78, 23, 80, 79, 79, 73, 0, 78, 48, 60};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(kHiddenPage[i].text.size(), lengths[i]) << i;
    for (std::size_t i : {4, 8, 14})
        EXPECT_EQ(kHiddenPage[i].text.substr(0, 4).find_first_not_of(' '), 3u) << i;
    const std::string_view signature = kHiddenPage.back().text;
    EXPECT_EQ(signature.find_first_not_of(' '), 53u);
    EXPECT_TRUE(std::all_of(signature.begin() + 53, signature.end(),
                            [](char c) { return std::isalpha(c); }));
    EXPECT_EQ(kHiddenPage[0].text, "Congratulations!");

    Rig rig(VideoMode::Text80x25);
    printHiddenPage(rig.services);
    auto rowText = [&](int row) {
        std::string s;
        for (int col = 0; col < 80; ++col)
            s += static_cast<char>(rig.vram()[((row - 1) * 80 + col) * 2]);
        return s;
    };
    // Heading on row 1 from column 32, the first paragraph from column 2 on rows 3-4,
    // everything after it from column 1 on rows 5-23, rows 24 and 25 empty.
    std::set<int> used;
    for (std::size_t i = 0; i < kHiddenPage.size(); ++i) {
        const int row = i == 0 ? 1 : static_cast<int>(i) + 2;
        const int column = i == 0 ? 32 : i <= 2 ? 2 : 1;
        std::string expected(static_cast<std::size_t>(column - 1), ' ');
        expected += kHiddenPage[i].text;
        expected.resize(80, ' ');
        EXPECT_EQ(rowText(row), expected) << "row " << row;
        used.insert(row);
    }
    for (int row = 1; row <= 25; ++row) {
        if (!used.count(row)) {
            EXPECT_EQ(rowText(row), std::string(80, ' ')) << "row " << row;
        }
    }
    EXPECT_EQ(rig.vram()[1], 0x07);  // light grey on black
}

TEST(ColourBars, EachStepColoursTheNextScanLineBehindTheText) {
    Rig rig(VideoMode::Text80x25);
    HiddenPart part(rig.demo);
    printHiddenPage(rig.services);
    buildBarProfile(part.bars.barProfile);
    const Picture p = pictureOf(rig, [&] {
        retraceWait(rig.services);
        placeColourBars(part.bars, 1);
        paintColourBars(rig.services, part.bars);
    });
    const BarProfile& profile = part.bars.barProfile;
    auto stepColour = [&](int s) { return rgb(profile[5 + s], profile[2 + s], profile[3 + s]); };

    EXPECT_EQ(background(p, 0), rgb(0, 0, 0));  // before the first step
    for (int s = 0; s < kBarSteps; ++s)
        ASSERT_EQ(background(p, s + 1), stepColour(s)) << "step " << s;
    EXPECT_EQ(red6(background(p, 196)), 63);         // steps 195 and 196: red's brightest
    EXPECT_EQ(green6(background(p, 199)), 63);       // step 198: green's
    EXPECT_EQ(blue6(background(p, 198)), 63);        // step 197: blue's
    EXPECT_EQ(background(p, 198), rgb(61, 62, 63));  // nearly white where all three meet
    EXPECT_EQ(background(p, 164), rgb(0, 0, 0));     // above the bars
    EXPECT_EQ(background(p, 234), rgb(0, 0, 0));     // below them
    // The last step's colour stays to the end of the picture.
    for (int line = kBarSteps + 1; line < 400 + 7; ++line)
        ASSERT_EQ(background(p, line), stepColour(380));

    // Across a bar line, the cells' background is the bar and the letters stay grey.
    int bar = 0, letters = 0;
    for (int x = 0; x < 720; ++x) {
        const Rgb6 c = p.visibleAt(x, 198);
        if (c == rgb(61, 62, 63))
            ++bar;
        else if (c == rgb(42, 42, 42))
            ++letters;
        else
            ADD_FAILURE() << "x " << x;
    }
    EXPECT_GT(bar, 0);
    EXPECT_GT(letters, 0);
}

TEST(RasterTables, WavesAndLineTables) {
    auto t = std::make_unique<RasterTables>();
    buildRasterTables(*t);
    auto range = [](const auto& table) {
        const auto [lo, hi] = std::minmax_element(table.data(), table.data() + table.count);
        return std::pair<int, int>(*lo, *hi);
    };
    EXPECT_EQ(range(t->rasterWave1), (std::pair<int, int>(29, 155)));
    EXPECT_EQ(range(t->rasterWave2), (std::pair<int, int>(0, 62)));
    EXPECT_EQ(range(t->rasterWave3), (std::pair<int, int>(36, 218)));
    for (long i : {0L, 1L, 71L, 300L, 957L}) {
        EXPECT_EQ(t->rasterWave1[i], std::lround(std::sin(i / 45.0) * 63 + 92)) << i;
        EXPECT_EQ(t->rasterWave2[i], std::lround(std::sin(i / 25.0) * 31 + 31)) << i;
    }
    for (long i : {-471L, -118L, 0L, 118L, 871L})
        EXPECT_EQ(t->rasterWave3[i], std::lround(std::sin(i / 75.0) * 91 + 127)) << i;
    EXPECT_EQ(t->rasterWave1[1083], std::lround(std::sin(1083 / 45.0) * 63 + 92));

    EXPECT_EQ(t->rowTwice[395], 790);
    EXPECT_EQ(t->nibbleHigh[15], 240);
    // The single-precision 6.4 is a little larger than 6.4: 48 and 112 fall below 7.5
    // and 17.5 and round down.
    const struct {
        int h, shade;
    } shades[] = {{0, 0},    {3, 0},    {4, 1},    {16, 2},   {48, 7},  {80, 12},
                  {112, 17}, {393, 61}, {394, 62}, {395, 62}, {399, 62}};
    for (const auto& s : shades) EXPECT_EQ(t->rowShade[s.h], s.shade) << s.h;
}

TEST(StripePhase, StripesFromTopToBottomOverTheBars) {
    Rig rig(VideoMode::Text80x25);
    rig.services.randomSeed = 0x123456;
    HiddenPart part(rig.demo);
    buildBarProfile(part.bars.barProfile);
    setUpStripePhase(part);
    EXPECT_EQ(rig.pc.mode(), VideoMode::Vga320x200x256);
    EXPECT_EQ(rig.pc.crtcRegister(Pc::kRowOffsetRegister), 0);
    EXPECT_EQ(rig.pc.dac()[16].red, 60);     // ramp 1's top: (60, 0, 0)
    EXPECT_EQ(rig.pc.dac()[112].green, 30);  // ramp 7's: (60, 30, 0)
    EXPECT_EQ(rig.pc.dac()[128].blue, 60);

    // Two draws a stripe, the speed first.
    Rig same(VideoMode::Text80x25);
    same.services.randomSeed = 0x123456;
    EXPECT_EQ(part.stripeSpeed[1], static_cast<int>(random(same.services) * 63.0L + 32));
    EXPECT_EQ(part.stripeTravel[1], static_cast<int>(random(same.services) * 127.0L));
    for (int k = 1; k <= 32; ++k) {
        EXPECT_TRUE(part.stripeSpeed[k] >= 32 && part.stripeSpeed[k] <= 94) << k;
        EXPECT_TRUE(part.stripeTravel[k] >= 0 && part.stripeTravel[k] <= 126) << k;
    }

    for (int f = 0; f < 40; ++f) stripeFrame(part);
    const Picture p = pictureOf(rig, [&] { stripeFrame(part); });
    const uint8_t* row0 = rig.vram();
    for (int x = 0; x < 320; ++x) {
        if (x < 15 || x > 298) {
            ASSERT_EQ(row0[x], 0) << x;
        }
        for (int line = 0; line < 400; ++line) {
            const DacEntry& e = rig.pc.dac()[row0[x]];
            const Rgb6 expected = row0[x] == 0 ? background(p, line) : rgb(e.red, e.green, e.blue);
            ASSERT_EQ(p.visibleAt(x, line), expected) << x << ", " << line;
        }
    }
    EXPECT_NE(background(p, 100), background(p, 300));  // the bars play behind them
    EXPECT_TRUE(std::all_of(part.lineBuffer.data(), part.lineBuffer.data() + 320,
                            [](uint8_t b) { return b == 0; }));

    // Stripes that do not travel all stand at columns 141-172; the last one is on top.
    for (int k = 1; k <= 8; ++k) part.stripeTravel[k] = 0;
    stripeFrame(part);
    for (int d = 1; d <= 32; ++d) EXPECT_EQ(row0[140 + d], part.stripeProfile[d] + 112) << d;
    EXPECT_EQ(row0[140], 0);
    EXPECT_EQ(row0[173], 0);
}

TEST(RasterCounters, EnvelopeAndShifts) {
    RasterCounters c;
    int frames = 0;
    while (c.advance()) {
        ++frames;
        ASSERT_EQ(c.lineCount, frames <= 395    ? frames
                               : frames <= 1200 ? 395
                                                : 1595 - frames)
            << frames;
        ASSERT_TRUE(c.shift1 >= 0 && c.shift1 < 283 && c.shift2 >= 0 && c.shift2 < 157 &&
                    c.shift3 >= 0 && c.shift3 < 471);
    }
    EXPECT_EQ(frames, 1594);
    EXPECT_EQ(c.envelopeFrame, 1595);

    // shift1 goes on from the stripes' frame count.
    const struct {
        int16_t start, first;
    } starts[] = {{0, 3}, {100, 103}, {279, 282}, {280, 0}, {5000, 0}, {32767, 0}, {-30000, 0}};
    for (const auto& s : starts) {
        RasterCounters d;
        d.shift1 = s.start;
        d.advance();
        EXPECT_EQ(d.shift1, s.first) << s.start;
    }
}

TEST(StripsPhase, EachLineShowsTheStepBeforeIt) {
    Rig rig;
    HiddenPart part(rig.demo);
    setUpStripsPhase(part);
    EXPECT_EQ(rig.pc.dac()[0x3A].red, 39);  // 16 j + n: (33 + 2j, 0, 33 + 2n)
    EXPECT_EQ(rig.pc.dac()[0x3A].blue, 53);
    for (int f = 0; f < 395; ++f) ASSERT_TRUE(part.counters.advance());
    ASSERT_EQ(part.counters.lineCount, 395);
    const Picture p = pictureOf(rig, [&] { stripsFrame(part); });
    const RasterTables& t = part.tables;

    EXPECT_EQ(background(p, 0), rgb(0, 0, 0));  // black until the first step
    EXPECT_EQ(background(p, 1), rgb(63, 32, 0));
    EXPECT_EQ(background(p, 395), rgb(1, 0, 62));
    for (int h = 0; h <= 395; ++h) {
        const int s = t.rowShade[h];
        ASSERT_EQ(background(p, h + 1), rgb(63 - s, halfToEven(63 - s), s)) << h;
    }

    // Line 1 shows the two strips of step 0 only, each 15 pixels of its own ramp.
    const RasterCounters& c = part.counters;
    const int x1 = t.rasterWave2[c.shift2] + t.rasterWave3[-c.shift3];
    const int x2 = t.rasterWave2[c.shift2] + t.rasterWave1[c.shift1];
    ASSERT_TRUE(x1 + 15 < x2 + 1 || x2 + 15 < x1 + 1) << "the strips overlap in this frame";
    for (int x = 0; x < 320; ++x) {
        Rgb6 expected = background(p, 1);
        if (x > x1 && x <= x1 + 15) expected = rgb(33, 0, 33 + 2 * (x - x1));
        if (x > x2 && x <= x2 + 15) expected = rgb(33 + 2 * (x - x2), 0, 33);
        ASSERT_EQ(p.visibleAt(x, 1), expected) << x;
    }
    // What the strips drew stays in row 0 for the lines below. The last step's line is
    // cleared within the same blanking (the clear costs the machine no time).
    for (int line = 2; line <= 395; ++line) {
        for (int x = 0; x < 320; ++x) {
            if (p.visibleAt(x, line - 1) != background(p, line - 1)) {
                ASSERT_NE(p.visibleAt(x, line), background(p, line)) << x << ", " << line;
            }
        }
    }
    EXPECT_TRUE(std::all_of(rig.vram(), rig.vram() + 320, [](uint8_t b) { return b == 0; }));
}

TEST(SpritesPhase, TheFirstStepRunsInTheBlanking) {
    Rig rig;
    HiddenPart part(rig.demo);
    buildRasterTables(part.tables);
    setUpSpritesPhase(part);
    EXPECT_EQ(rig.pc.dac()[0].red, 28);
    EXPECT_EQ(rig.pc.dac()[15].green, 63);
    EXPECT_EQ(rig.pc.dac()[16].blue, 28);
    for (int f = 0; f < 395; ++f) ASSERT_TRUE(part.counters.advance());
    const Picture p = pictureOf(rig, [&] { spritesFrame(part); });
    EXPECT_EQ(p.at(0, 0), rgb(0, 63, 63));  // the top border already shows step 0
    for (int h = 0; h <= 395; ++h) {
        const int s = part.tables.rowShade[h];
        ASSERT_EQ(background(p, h), rgb(s, 63 - s, 63 - s)) << h;
    }
    EXPECT_EQ(background(p, 395), rgb(62, 1, 1));
}

TEST(HiddenPart, FourPhasesAndTheClosing) {
    Rig rig(VideoMode::Text80x25);
    HiddenPart part(rig.demo);
    printHiddenPage(rig.services);
    buildBarProfile(part.bars.barProfile);
    auto typeSpaceAfter = [&](uint64_t frames) {
        const uint64_t at = rig.pc.framesCompleted() + frames;
        rig.host.pressKey(at, at + 2, 0x39, ' ');
    };
    // Each frame of the first two phases is one loop; the key is taken from the buffer.
    uint64_t start = rig.pc.framesCompleted();
    typeSpaceAfter(30);
    runTextPhase(part);
    EXPECT_EQ(part.rasterFrame, static_cast<int>(rig.pc.framesCompleted() - start));
    EXPECT_FALSE(rig.pc.typedKeyWaiting());

    start = rig.pc.framesCompleted();
    typeSpaceAfter(50);
    runStripePhase(part);
    EXPECT_EQ(part.rasterFrame, static_cast<int>(rig.pc.framesCompleted() - start));

    // The last two end by themselves after 1594 frames, every table index in range.
    for (auto phase : {runStripsPhase, runSpritesPhase}) {
        start = rig.pc.framesCompleted();
        phase(part);
        EXPECT_EQ(rig.pc.framesCompleted() - start, 1594u);
    }
    // The sprites never wrote past row 0, whatever their paths.
    EXPECT_TRUE(std::all_of(rig.vram(), rig.vram() + 65536, [](uint8_t b) { return b == 0; }));

    closeHiddenPart(part);
    EXPECT_EQ(rig.pc.mode(), VideoMode::Cga320x200x4);
    EXPECT_EQ(rig.pc.crtcRegister(Pc::kRowOffsetRegister), 40);
}

TEST(HiddenPart, TheProgramRunsItWithTheCommandTail) {
    const auto r = testing::runRetrace(
        "--headless --clock 12:00:00.00 --trace - --keys "
        "'runHiddenPart+100:space,runHiddenPart+200:x' -copper",
        "hidden-part");
    ASSERT_EQ(r.status, 0) << r.err;
    // Keys reach the PC at the end of the frame before; the strips and the sprites
    // run their 1594 frames each.
    EXPECT_EQ(r.out,
              "{\"frame\":0,\"event\":\"enter\",\"screen\":\"runHiddenPart\",\"rng\":5825792,"
              "\"skip\":0}\n"
              "{\"frame\":3387,\"event\":\"leave\",\"screen\":\"runHiddenPart\",\"skip\":0}\n"
              "{\"frame\":3387,\"event\":\"end\",\"status\":0}\n");
}

}  // namespace
}  // namespace retrace
