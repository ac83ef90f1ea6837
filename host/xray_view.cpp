/*
 * Draws the x-ray panel, a picture of what one recorded frame did line by line, and sets it to the
 * right of the demo's own picture. drawXrayPanel sizes an image, fills it with the background and
 * hands one Canvas to the drawing functions in turn, so what is drawn later covers what came
 * before. They work in panel pixels, and Canvas::box, through which every mark passes, multiplies
 * by the scale. Record, palette and watched state are all optional, and a missing one leaves its
 * part out or replaces it with a short note. withXrayPanel picks the scale from the picture's
 * height and joins the two images.
 */
#include "host/xray_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "driver/screens.h"
#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "pc/adapter_font.h"
#include "raycaster/walk_state.h"
#include "state/screen_watch.h"
#include "state/show_state.h"

namespace retrace::host {

// The guided tour's page of each screen.
std::string_view tourPageOf(std::string_view routine) {
    // Built once and made of string literals, so the returned view stays valid after the call. The
    // names are matched exactly: a routine that is renamed must be renamed here too, or it loses
    // its page.
    static const std::pair<std::string_view, std::string_view> pages[] = {
        {"runHiddenPart", "docs/screens/hidden-part.md"},
        {"drawLineArtTitle", "docs/screens/line-art-title.md"},
        {"runAnyKeyScreen", "docs/screens/any-key-screen.md"},
        {"drawWavyCaption", "docs/screens/wavy-caption.md"},
        {"introText", "docs/screens/intro-text.md"},
        {"runSphereMapping", "docs/screens/sphere-mapping.md"},
        {"runZoomDistort", "docs/screens/zoom-distort.md"},
        {"runColouredLights", "docs/screens/coloured-lights.md"},
        {"runObjectShow", "docs/screens/object-show.md"},
        {"runCircleBlobs", "docs/screens/circle-blobs.md"},
        {"runPlasmaInBlobs", "docs/screens/plasma-in-blobs.md"},
        {"runMapWalk", "docs/screens/map-walk.md"},
    };
    for (const auto& [name, page] : pages) {
        if (name == routine) return page;
    }
    // An unknown or empty name gives an empty view, which Canvas::text draws as nothing.
    return {};
}

namespace xray {

// Takes the kind of a beam line to the colour shared by the strip and the legend. Idle is black
// like the strip's background, so an idle line shows as a gap.
uint32_t kindColour(LineKind kind) {
    switch (kind) {
        case LineKind::DacWrites:
            return 0x3CC85A;
        case LineKind::OtherWrites:
            return 0xE6962A;
        case LineKind::Drawing:
            return 0xDC4664;
        case LineKind::Waiting:
            return 0x5A5A6E;
        case LineKind::Idle:
            return 0x000000;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return 0;
}

int stripRowOf(int n, int lines) {
    return lines <= kStripHeight ? n : n * kStripHeight / lines;
}

}  // namespace xray

namespace {

using namespace xray;

constexpr uint32_t kPaper = 0x181820;
constexpr uint32_t kInk = 0xDCDCDC;
constexpr uint32_t kDim = 0x8C8C9A;
// The same value that kindColour gives Waiting, so waits look alike in the strip, the budget bar
// and the legend.
constexpr uint32_t kWaitGrey = 0x5A5A6E;
constexpr uint32_t kWorkOrange = 0xD08020;
constexpr uint32_t kWhite = 0xFFFFFF;

// Widens each 6-bit DAC component to 8 bits and packs them as 0xRRGGBB, the order that Canvas::box
// takes apart again.
uint32_t rgbOf(Rgb6 c) {
    return static_cast<uint32_t>(expand6to8(red6(c))) << 16 |
           static_cast<uint32_t>(expand6to8(green6(c))) << 8 | expand6to8(blue6(c));
}

// Drawing in panel pixels, `scale` image pixels each.
class Canvas {
  public:
    Canvas(RgbImage& image, int scale) : image_(image), s_(scale) {}

    // Scales first, then clips to the image, so a box partly outside loses only that part. A width
    // or height of zero or less paints nothing, which lets callers pass empty bars without a test.
    void box(int x, int y, int w, int h, uint32_t rgb) {
        const int x0 = std::max(0, x * s_), y0 = std::max(0, y * s_);
        const int x1 = std::min(image_.width, (x + w) * s_),
                  y1 = std::min(image_.height, (y + h) * s_);
        for (int py = y0; py < y1; ++py) {
            // Three bytes a pixel, rows without padding: the pixel at (x0, py) starts at byte (py
            // * width + x0) * 3.
            uint8_t* p = &image_.rgb[(static_cast<std::size_t>(py) * image_.width + x0) * 3];
            for (int px = x0; px < x1; ++px, p += 3) {
                p[0] = static_cast<uint8_t>(rgb >> 16);
                p[1] = static_cast<uint8_t>(rgb >> 8);
                p[2] = static_cast<uint8_t>(rgb);
            }
        }
    }
    // Four sides one panel pixel thick, all inside the w by h area; the inside is left as it was.
    void frame(int x, int y, int w, int h, uint32_t rgb) {
        box(x, y, w, 1, rgb);
        box(x, y + h - 1, w, 1, rgb);
        box(x, y, 1, h, rgb);
        box(x + w - 1, y, 1, h, rgb);
    }
    // Draws 8 by 8 glyphs left to right with no wrapping, and paints only the set bits, so the
    // background shows through.
    void text(int x, int y, std::string_view t, uint32_t rgb) {
        const uint8_t* font = adapterFont8x8();
        for (std::size_t n = 0; n < t.size(); ++n) {
            // Unsigned before it is used as an index: with a signed char, codes from 128 up would
            // index before the font.
            const uint8_t ch = static_cast<uint8_t>(t[n]);
            for (int row = 0; row < 8; ++row) {
                // Eight bytes a glyph, one for each row, the top bit leftmost: 'A' is 65, so its
                // rows are bytes 520 to 527.
                const uint8_t bits = font[ch * 8 + row];
                for (int col = 0; col < 8; ++col) {
                    if (bits & (0x80 >> col))
                        box(x + static_cast<int>(n) * 8 + col, y + row, 1, 1, rgb);
                }
            }
        }
    }
    // A line in panel pixels, a dot of one panel pixel at each step.
    void line(double x0, double y0, double x1, double y1, uint32_t rgb) {
        // One step more than the longer extent, so the divisor is never zero, even for a single
        // point, and neighbouring dots leave no gap. From (0, 0) to (3, 1) there are 4 steps, and
        // the dots fall on (0, 0), (1, 0), (2, 1) twice and (3, 1).
        const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            box(static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
                static_cast<int>(std::lround(y0 + (y1 - y0) * t)), 1, 1, rgb);
        }
    }

  private:
    // Borrowed, not owned: the image must outlive the canvas, and its rgb must have its full size
    // before the first box is drawn.
    RgbImage& image_;
    int s_;
};

// All arguments travel as doubles, so `f` may hold only floating-point conversions such as %.0f,
// also for whole numbers; %d would be undefined behaviour. Unused arguments are ignored, and text
// beyond 95 characters is cut.
std::string format(const char* f, double a, double b = 0, double c = 0, double d = 0) {
    char text[96];
    std::snprintf(text, sizeof text, f, a, b, c, d);
    return text;
}

// Switches unit at one millisecond: 250,000 ns reads "250 us" and 1,500,000 ns reads "1.50 ms".
std::string ms(uint64_t ns) {
    if (ns < 1'000'000) return format("%.0f us", static_cast<double>(ns) / 1e3);
    return format("%.2f ms", static_cast<double>(ns) / 1e6);
}

// --- The beam strip -------------------------------------------------------------

void drawStrip(Canvas& c, const FrameRecord& r) {
    c.text(kStripX, 8, format("beam %.0f lines", r.linesPerFrame), kInk);
    c.box(kStripX, kStripY, kDacCellX + kDacCellWidth - kStripX, kStripHeight, 0x000000);
    // The time the beam takes for one line, which is the full width of the time bar. The caller
    // has checked that linesPerFrame is not zero.
    const double lineNs = static_cast<double>(r.periodNs) / r.linesPerFrame;
    for (int n = 0; n < r.linesPerFrame; ++n) {
        const LineRecord& l = r.lines[static_cast<std::size_t>(r.lineAt(n))];
        // When lines share a row, the later one paints over the earlier. Its kind wins, but a
        // longer time bar or a DAC colour from the earlier line can stay visible.
        const int y = kStripY + stripRowOf(n, r.linesPerFrame);
        const LineKind kind = kindOf(l);
        c.box(kStripX, y, kKindCellWidth, 1, kindColour(kind));
        const int work = static_cast<int>(std::lround(l.workNs / lineNs * kTimeBarWidth));
        const int wait = static_cast<int>(std::lround(l.waitNs / lineNs * kTimeBarWidth));
        // Waiting has the grey of the wait bar and Idle the black of the background, so work done
        // on such lines would not show in their own colour; it gets orange.
        const uint32_t workColour =
            kind == LineKind::Waiting || kind == LineKind::Idle ? kWorkOrange : kindColour(kind);
        c.box(kTimeBarX, y, std::min(work, kTimeBarWidth), 1, workColour);
        // The wait follows the work and takes only the room left. With work of three quarters of a
        // line and a wait of half a line, the wait is cut to the last quarter of the bar.
        c.box(kTimeBarX + std::min(work, kTimeBarWidth), y,
              std::clamp(wait, 0, kTimeBarWidth - std::min(work, kTimeBarWidth)), 1, kWaitGrey);
        // Drawn after the bars, which start at the same x and would cover it.
        if (l.drew) c.box(kTimeBarX, y, 2, 1, kWhite);
        if (l.dacEntries) c.box(kDacCellX, y, kDacCellWidth, 1, rgbOf(l.lastDacColour));
    }
    // Where the picture lies in the strip: its first visible line, and its last.
    const int firstVisible = (r.linesPerFrame - r.retraceStartLine) % r.linesPerFrame;
    c.box(kStripX - 6, kStripY + stripRowOf(firstVisible, r.linesPerFrame), 4, 1, kDim);
    c.box(kStripX - 6, kStripY + stripRowOf(0, r.linesPerFrame), 4, 2, kDim);
}

// --- The screen, the budget, the palette, the legend ---------------------------------

void drawScreenName(Canvas& c, const XrayFrame& f) {
    // The routine's name stands in as the title until the table of screens supplies a better one,
    // so a screen not listed there still gets a heading.
    std::string_view title = f.screen.empty() ? "between screens" : f.screen;
    for (const ScreenInfo& s : screens()) {
        if (s.name == f.screen) title = s.title;
    }
    c.text(kSideX, 8, title, kWhite);
    std::string frame = format("frame %.0f", static_cast<double>(f.frameNumber));
    if (!f.screen.empty())
        frame += format(", %.0f of the screen", static_cast<double>(f.frameOfScreen));
    c.text(kSideX, 20, frame, kInk);
    c.text(kSideX, 32, tourPageOf(f.screen), kDim);
}

void drawBudget(Canvas& c, const FrameRecord& r) {
    const double hz = 1e9 / static_cast<double>(r.periodNs);
    c.text(kSideX, kBudgetY - 12, "budget " + ms(r.periodNs) + format(" (%.2f Hz)", hz), kInk);
    c.box(kSideX, kBudgetY, kBudgetWidth, kBudgetHeight, 0x000000);
    // The bar spans the longer of the period and the frame's real duration, so a frame that
    // overran is squeezed to fit. With a period of 14 ms, a duration of 20 ms and 15 ms of work,
    // work fills three quarters. The minimum of 1 keeps the divisions below from dividing by zero.
    const uint64_t total = std::max<uint64_t>(1, std::max(r.periodNs, r.durationNs()));
    const int work = static_cast<int>(r.workNs * kBudgetWidth / total);
    const int wait = static_cast<int>(r.waitNs * kBudgetWidth / total);
    c.box(kSideX, kBudgetY, work, kBudgetHeight, kWorkOrange);
    // Starts where the work ends; time that is neither work nor wait stays black.
    c.box(kSideX + work, kBudgetY, wait, kBudgetHeight, kWaitGrey);
    c.text(kSideX, kBudgetY + kBudgetHeight + 4, "work " + ms(r.workNs), kWorkOrange);
    c.text(kSideX + 128, kBudgetY + kBudgetHeight + 4, "waits " + ms(r.waitNs), kInk);
    c.text(kSideX, kBudgetY + kBudgetHeight + 16,
           r.whole ? "pixels cost no time; ports 1 us" : "(recorded from mid-frame)", kDim);
}

// `r` may be null when nothing has been recorded: the colours are still shown, but without any
// white rims and with "none written".
void drawPalette(Canvas& c, const FrameRecord* r, const DacPalette& dac) {
    // Counts the palette entries that were written, not the writes: an entry written on several
    // lines counts once.
    const int written =
        r ? static_cast<int>(std::count(r->dacWritten.begin(), r->dacWritten.end(), true)) : 0;
    const int lines =
        r ? static_cast<int>(std::count_if(r->lines.begin(), r->lines.end(),
                                           [](const LineRecord& l) { return l.dacEntries > 0; }))
          : 0;
    c.text(kSideX, kSwatchesY - 12,
           written ? format("DAC: %.0f written, on %.0f lines", written, lines)
                   : std::string("DAC: none written"),
           kInk);
    for (int e = 0; e < 256; ++e) {
        // Sixteen entries a row: entry 37 is in column 5 of row 2.
        const int x = kSideX + e % 16 * kSwatch, y = kSwatchesY + e / 16 * kSwatch;
        const DacEntry& d = dac[static_cast<std::size_t>(e)];
        // The rim goes one pixel outside the colour, which is inset on each side, so marking an
        // entry never hides its colour.
        if (r && r->dacWritten[static_cast<std::size_t>(e)])
            c.frame(x, y, kSwatch, kSwatch, kWhite);
        c.box(x + 1, y + 1, kSwatch - 2, kSwatch - 2, rgbOf(packRgb6(d.red, d.green, d.blue)));
    }
}

void drawLegend(Canvas& c) {
    const LineKind kinds[] = {LineKind::DacWrites, LineKind::OtherWrites, LineKind::Drawing,
                              LineKind::Waiting};
    const char* labels[] = {"DAC writes", "other ports", "drawing", "waiting"};
    for (int k = 0; k < 4; ++k) {
        // Two columns, filled row by row: k = 3 lands 112 pixels to the right and 11 down. Idle
        // has no entry.
        const int x = kSideX + k % 2 * 112, y = kSwatchesY + 16 * kSwatch + 6 + k / 2 * 11;
        c.box(x, y, 8, 8, kindColour(kinds[k]));
        c.text(x + 12, y, labels[k], kInk);
    }
    // The white tick beside the beam's lines that the demo drew on: in the second row,
    // after the short "waiting", clear of "other ports".
    c.box(kSideX + 200, kSwatchesY + 16 * kSwatch + 17, 2, 8, kWhite);
    c.text(kSideX + 206, kSwatchesY + 16 * kSwatch + 17, "drew", kInk);
}

// --- The gauges: what the screen's tour page tabulates, as it stands now -------------

// The 320x200 screen at a quarter of its size, with a frame.
constexpr int kMapW = 80, kMapH = 50;
void screenMap(Canvas& c, int x, int y) {
    c.box(x, y, kMapW, kMapH, 0x000000);
    // The frame lies just outside the map, so no screen pixel is hidden under it.
    c.frame(x - 1, y - 1, kMapW + 2, kMapH + 2, kDim);
}
// A dot at screen pixel (sx, sy); none off the screen.
void dot(Canvas& c, int x, int y, int sx, int sy, uint32_t rgb) {
    if (sx < 0 || sy < 0 || sx > 319 || sy > 199) return;
    // Four screen pixels make one map pixel, and the dot is 3 by 3 around it: (160, 100) falls on
    // map pixel (40, 25), so the box starts at (39, 24).
    c.box(x + sx / 4 - 1, y + sy / 4 - 1, 3, 3, rgb);
}
// The outline of a rectangle of the screen, the part of it on the screen.
void outline(Canvas& c, int x, int y, int sx, int sy, int w, int h, uint32_t rgb) {
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
    const int x1 = std::min(sx + w, 320), y1 = std::min(sy + h, 200);
    if (x0 >= x1 || y0 >= y1) return;
    // The right and bottom limits are exclusive, so 1 is taken off before the division to get the
    // last pixel inside.
    const int px0 = x + x0 / 4, py0 = y + y0 / 4, px1 = x + (x1 - 1) / 4, py1 = y + (y1 - 1) / 4;
    // A side is drawn only if that edge is itself on the screen, so a rectangle cut by the border
    // looks open there. With sy = -28 and h = 128 the top is left out and the bottom lies at map
    // row 99 / 4 = 24.
    if (sy >= 0) c.box(px0, py0, px1 - px0 + 1, 1, rgb);
    if (sy + h <= 200) c.box(px0, py1, px1 - px0 + 1, 1, rgb);
    if (sx >= 0) c.box(px0, py0, 1, py1 - py0 + 1, rgb);
    if (sx + w <= 320) c.box(px1, py0, 1, py1 - py0 + 1, rgb);
}

void sphereGauge(Canvas& c, const SphereMapping& s) {
    const int x = kSideX, y = kGaugeY + 11;
    c.text(kSideX, kGaugeY, "the ball and the lens box", kInk);
    screenMap(c, x, y);
    outline(c, x, y, s.left, s.top, 128, 128, 0x50A0FF);
    dot(c, x, y, static_cast<int>(s.ballX), static_cast<int>(s.ballY), kWhite);
    c.text(x + kMapW + 8, y, format("ball %.0f, %.0f", s.ballX, s.ballY), kInk);
    c.text(x + kMapW + 8, y + 12, format("box  %.0f, %.0f", s.left, s.top), 0x50A0FF);
    // At top = -128 the last row of the box is just off the screen; outline draws nothing then,
    // and the text says why.
    const bool above = s.top + 128 <= 0;
    c.text(x + kMapW + 8, y + 24,
           above ? std::string("above the screen") : format("fade in %.0f/256", s.fadeInStep),
           kDim);
}

// The three lights in their colours (blue, green, red), or three spots alike.
template <class Effect>
void lightsGauge(Canvas& c, const Effect& e, const char* title, bool coloured) {
    const int x = kSideX, y = kGaugeY + 11;
    c.text(kSideX, kGaugeY, title, kInk);
    screenMap(c, x, y);
    const uint32_t lights[] = {0x4060FF, 0x40E040, 0xFF4040};
    const uint32_t spots[] = {0xFFD040, 0xFFD040, 0xFFD040};
    const uint32_t* colours = coloured ? lights : spots;
    for (int l = 0; l < 3; ++l) {
        // Positions are offsets from the screen's centre: (-40, 20) is screen pixel (120, 120),
        // map pixel (30, 30). One that leaves the screen loses its dot, but its numbers are still
        // printed.
        dot(c, x, y, 160 + e.lightX[l], 100 + e.lightY[l], colours[l]);
        c.text(x + kMapW + 8, y + 12 * l, format("%+4.0f, %+4.0f", e.lightX[l], e.lightY[l]),
               colours[l]);
    }
}

void blobsGauge(Canvas& c, const CircleBlobs& b) {
    const int x = kSideX, y = kGaugeY + 11;
    c.text(kSideX, kGaugeY, "the seven blobs' centres", kInk);
    screenMap(c, x, y);
    for (int n = 0; n < CircleBlobs::kBlobs; ++n) {
        dot(c, x, y, 160 + b.blobX[n], 100 + b.blobY[n], 0xFFD040);
        // Four rows to a column: n = 5 goes to the second row of the second column. A label of
        // nine characters takes 72 of the 88 pixels between columns.
        c.text(x + kMapW + 8 + n / 4 * 88, y + 12 * (n % 4),
               format("%+4.0f,%+4.0f", b.blobX[n], b.blobY[n]), kInk);
    }
}

void walkGauge(Canvas& c, const WalkState& w) {
    constexpr int kCell = 2;  // panel pixels a grid cell: the map is 64 x 64
    const int x = kSideX, y = kGaugeY + 4;
    c.text(kSideX + 72, kGaugeY, "the map, the player", kInk);
    c.text(kSideX + 72, kGaugeY + 10, "and this frame's rays", kInk);
    for (int r = 0; r < WalkState::kGridSize; ++r) {
        for (int k = 0; k < WalkState::kGridSize; ++k) {
            const bool wall = w.mapCells[static_cast<std::size_t>(r * WalkState::kGridSize + k)];
            c.box(x + k * kCell, y + r * kCell, kCell, kCell, wall ? 0x969696 : 0x101010);
        }
    }
    // From the walk's position units to panel pixels: one cell is kCellUnits units and kCell
    // pixels.
    const double scale = static_cast<double>(kCell) / WalkState::kCellUnits;
    const double px = x + w.playerX * scale, py = y + w.playerY * scale;
    // Every sixteenth screen column, enough to show the fan of rays without filling the map.
    for (int n = 0; n < WalkState::kColumns; n += 16) {
        // The ray's angle from the direction of view, in radians: half the field of view at column
        // 0, then falling by angleStep a column.
        const double off = (w.fieldOfView / 2.0 - n * w.angleStep) * std::numbers::pi / 180;
        const double heading = w.playerAngle * std::numbers::pi / 180 + off;
        // Dividing by the cosine turns a distance measured straight ahead into the length along
        // the ray. At 30 degrees off the centre, a distance of 100 gives a ray of about 115.
        const double length = w.wallDistance[static_cast<std::size_t>(n)] / std::cos(off);
        // The sine is subtracted because angles grow counterclockwise while y grows downwards on
        // the panel.
        c.line(px, py, px + std::cos(heading) * length * scale,
               py - std::sin(heading) * length * scale, 0xFFD040);
    }
    // After the rays, which all start here and would cover the player.
    c.box(static_cast<int>(px) - 1, static_cast<int>(py) - 1, 3, 3, 0xFF4040);
    c.text(kSideX + 72, kGaugeY + 28, format("at %.0f, %.0f", w.playerX, w.playerY), kInk);
    c.text(kSideX + 72, kGaugeY + 40, format("facing %.0f deg", w.playerAngle), kInk);
}

// What each recorded key does, as the show's command loop reads it.
const char* commandMeaning(int key) {
    switch (key) {
        case 's':
        case 'd':
        case 'f':
        case 'g':
        case 'h':
        case 'j':
            return "select an object";
        case ',':
        case '<':
        case '.':
        case '>':
            return "fewer or more points";
        case 'k':
        case 'l':
        case 'u':
        case 'y':
        case 'm':
            return "place the object";
        case 'a':
        case 'q':
        case 'o':
        case 'p':
        case '-':
        case '=':
        case '+':
            return "push it";
        case '4':
        case '6':
        case '8':
        case '2':
        case '7':
        case '9':
            return "spin it";
        case 'e':
        case 'r':
            return "the fill mode";
        case 'w':
            return "back to dots";
        case 'z':
            return "stop";
        default:
            return "";
    }
}

void showGauge(Canvas& c, const ObjectShowState& s) {
    static const char* const names[] = {"none", "cubes",  "spheres", "tori",
                                        "wave", "teapot", "cow"};
    const int x = kSideX, y = kGaugeY;
    c.text(x, y, "the recording and the object", kInk);
    const int key = s.keyByte;
    // Only printable ASCII, 32 to 126, is shown as itself; other codes become '?'. A key of 0
    // takes the other branch below and means no command.
    const char shown = key >= 32 && key < 127 ? static_cast<char>(key) : '?';
    c.text(x, y + 14,
           key ? std::string("command '") + shown + "' " + commandMeaning(key)
               : std::string("no command: the pair only holds"),
           0xFFD040);
    c.text(
        x, y + 26,
        format("held %.0f of %.0f frames, byte %.0f", s.holdCounter, s.holdFrames, s.bytesConsumed),
        kDim);
    // The check guards the seven-entry table: an id outside 0 to 6 shows as "?".
    const char* name = s.objectId >= 0 && s.objectId <= 6 ? names[s.objectId] : "?";
    c.text(x, y + 40, std::string("object ") + name + format(", %.0f points", s.pointCount), kInk);
    c.text(x, y + 52, s.drawMode ? "drawn filled, in the machine's time" : "drawn as dots", kDim);
}

// Draws at most one gauge, and only if the screen's name matches and its state is being watched;
// otherwise the space stays empty. These names, like those in tourPageOf, must follow the
// routines'.
void drawGauges(Canvas& c, const ScreenWatch& watch, std::string_view screen) {
    if (screen == "runSphereMapping" && watch.sphere) return sphereGauge(c, *watch.sphere);
    if (screen == "runColouredLights" && watch.lights)
        return lightsGauge(c, *watch.lights, "the three lights", true);
    if (screen == "runPlasmaInBlobs" && watch.plasma)
        return lightsGauge(c, *watch.plasma, "the three spots of the blobs", false);
    if (screen == "runCircleBlobs" && watch.blobs) return blobsGauge(c, *watch.blobs);
    if (screen == "runMapWalk" && watch.walk) return walkGauge(c, *watch.walk);
    if (screen == "runObjectShow" && watch.show) return showGauge(c, *watch.show);
}

}  // namespace

RgbImage drawXrayPanel(const XrayFrame& f, int scale) {
    RgbImage image;
    image.width = kPanelWidth * scale;
    image.height = kPanelHeight * scale;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    Canvas c(image, scale);
    c.box(0, 0, kPanelWidth, kPanelHeight, kPaper);
    drawScreenName(c, f);
    // A record without lines counts as none here, because the strip divides by linesPerFrame.
    if (f.record && f.record->linesPerFrame) {
        drawStrip(c, *f.record);
        drawBudget(c, *f.record);
    } else {
        c.text(kStripX, 8, "the beam: nothing recorded yet", kDim);
    }
    if (f.dac) drawPalette(c, f.record, *f.dac);
    drawLegend(c);
    if (f.watch) drawGauges(c, *f.watch, f.screen);
    return image;
}

int xrayScaleFor(int pictureHeight) {
    // Whole multiples only, rounded down, so the panel is no taller than the picture: a picture
    // 2.5 times the panel's height gives 2. A shorter picture still gets 1, and the panel then
    // stands taller than it.
    return std::max(1, pictureHeight / kPanelHeight);
}

namespace {

RgbImage besideEachOther(const RgbImage& picture, const RgbImage& panel) {
    RgbImage out;
    out.width = picture.width + panel.width;
    out.height = std::max(picture.height, panel.height);
    // Zero is black, which is what remains below the shorter of the two images, as both start at
    // the top.
    out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    auto paste = [&out](const RgbImage& src, int x0) {
        for (int y = 0; y < src.height; ++y) {
            // Row by row, because the joined rows are longer than the source's; x0 counts pixels
            // and becomes bytes only with the final * 3.
            std::copy_n(&src.rgb[static_cast<std::size_t>(y) * src.width * 3], src.width * 3,
                        &out.rgb[(static_cast<std::size_t>(y) * out.width + x0) * 3]);
        }
    };
    paste(picture, 0);
    paste(panel, picture.width);
    return out;
}

}  // namespace

// Repeats each pixel factor times both ways without smoothing, so text stays sharp. The factor
// must be at least 1, since the loops divide by it.
RgbImage scaledUp(const RgbImage& image, int factor) {
    if (factor == 1) return image;
    RgbImage out;
    out.width = image.width * factor;
    out.height = image.height * factor;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* from = &image.rgb[static_cast<std::size_t>(y / factor) * image.width * 3];
        uint8_t* to = &out.rgb[static_cast<std::size_t>(y) * out.width * 3];
        // The division comes first, to find the source pixel, and then * 3 gives its byte: at
        // factor 3, output pixels 3 to 5 all copy source pixel 1, from byte 3.
        for (int x = 0; x < out.width; ++x) std::copy_n(from + x / factor * 3, 3, to + x * 3);
    }
    return out;
}

RgbImage withXrayPanel(const RgbImage& picture, const XrayFrame& frame) {
    return besideEachOther(picture, drawXrayPanel(frame, xrayScaleFor(picture.height)));
}

// Enlarges the stored panel instead of drawing it again. Canvas draws in whole panel pixels, so a
// panel stored at scale 1 comes out the same as one drawn at the larger scale; one stored at
// another scale would be enlarged twice.
RgbImage withXrayPanel(const RgbImage& picture, const XrayShot& shot) {
    return besideEachOther(picture, scaledUp(shot.panel, xrayScaleFor(picture.height)));
}

}  // namespace retrace::host
