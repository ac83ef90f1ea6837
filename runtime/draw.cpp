/*
 * Draws straight into the PC's video memory in three graphics modes, and blanks the text screen.
 * Lines are clipped first and then rasterised, filled boxes are clamped to the screen, and circles
 * and single pixels are tested point by point, so that plot can write without any bounds check.
 * Colours are reduced to what the mode can hold before they reach plot. The current mode is asked
 * of the PC at each step, so a mode set takes effect with the next call.
 */
#include "runtime/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/real.h"
#include "support/fatal.h"

namespace retrace {

namespace {

// The cut to 8 bits comes first: in the 640x480 mode 256 becomes 0, while 16 becomes 15. The
// four-colour mode wraps instead of capping, so 5 becomes 1.
uint8_t modeColour(const DisplayServices& services, int colour) {
    uint8_t c = static_cast<uint8_t>(colour & 0xFF);
    if (services.pc.mode() == VideoMode::Vga640x480x16 && c > 15) c = 15;
    if (services.pc.mode() == VideoMode::Cga320x200x4) c &= 3;
    return c;
}

// Plots an already reduced colour; the caller has clipped (x, y).
void plot(DisplayServices& services, int x, int y, uint8_t c) {
    uint8_t* vram = services.pc.videoMemory();
    switch (services.pc.mode()) {
        case VideoMode::Vga320x200x256:
            vram[y * 320 + x] = c;
            break;
        case VideoMode::Vga640x480x16:
            vram[y * 640 + x] = c;
            break;
        case VideoMode::Cga320x200x4: {
            // Even rows lie in the first 2000h bytes and odd rows in the second, 80 bytes a row,
            // four pixels a byte with the leftmost in the top bits. Pixel (5, 3) is in byte 2000h
            // + 80 + 1, shifted by 4.
            uint8_t& b = vram[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4];
            const int shift = 6 - 2 * (x % 4);
            b = static_cast<uint8_t>((b & ~(3 << shift)) | (c << shift));
            break;
        }
        case VideoMode::Text80x25:
            break;
    }
}

bool onScreen(const DisplayServices& services, int x, int y) {
    return x >= 0 && y >= 0 && x < screenWidth(services) && y < screenHeight(services);
}

// The rasterisation rule: the minor coordinate steps as soon as the exact line is a
// quarter pixel past the current pixel.
void rasterise(DisplayServices& services, int x1, int y1, int x2, int y2, uint8_t c) {
    // Going left to right whichever end came first makes a line and its reverse cover the same
    // pixels, and leaves only y with a direction to track.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int s = dy >= 0 ? 1 : -1;
    const int ady = std::abs(dy);
    if (dx == 0) {
        // The end test follows the plot, so the loop works upwards and downwards and a single
        // point gets its one pixel.
        for (int y = y1;; y += s) {
            plot(services, x1, y, c);
            if (y == y2) break;
        }
        return;
    }
    int x = x1, y = y1;
    if (ady < dx) {
        // The error is scaled by 4 * dx to keep the quarter-pixel test in whole numbers; it is
        // zero or more when the line at the next x is at least a quarter past y. For dx 4 and ady
        // 1 it starts at 0, so y steps right after the first pixel and the rows are 0, 1, 1, 1, 1.
        int e = 4 * ady - dx;
        for (int i = 0; i <= dx; ++i) {
            plot(services, x, y, c);
            if (e < 0) {
                e += 4 * ady;
            } else {
                e += 4 * (ady - dx);
                y += s;
            }
            ++x;
        }
    } else {
        // The same rule with the axes exchanged. Exact diagonals come here too: the error stays at
        // 3 * dx, so x steps on every row.
        int e = 4 * dx - ady;
        for (int i = 0; i <= ady; ++i) {
            plot(services, x, y, c);
            if (e < 0) {
                e += 4 * dx;
            } else {
                e += 4 * (dx - ady);
                ++x;
            }
            y += s;
        }
    }
}

// Clips the segment to the screen (Liang-Barsky on the exact line); the crossing
// points are rounded to the nearest pixel, ties to even.
bool clipLine(const DisplayServices& services, int& x1, int& y1, int& x2, int& y2) {
    const Real xmax = screenWidth(services) - 1, ymax = screenHeight(services) - 1;
    const Real dx = x2 - x1, dy = y2 - y1;
    // The visible part of the segment runs from t0 to t1, as fractions of the way from the first
    // point to the second.
    Real t0 = 0, t1 = 1;
    // Keeps the fractions t with p * t <= q. A negative p means the line enters across this edge
    // and can raise t0; a positive p means it leaves and can lower t1. From (-10, 5) to (10, 5)
    // the left edge has p = -20 and q = -10, so t0 becomes 0.5 and the line starts at x = 0.
    auto edge = [&](Real p, Real q) {
        // A line parallel to the edge is wholly inside or wholly outside it, and must not reach
        // the division.
        if (p == 0) return q >= 0;
        const Real r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, x1 - Real(0)) || !edge(dx, xmax - x1) || !edge(-dy, y1 - Real(0)) ||
        !edge(dy, ymax - y1)) {
        return false;
    }
    // Both ends are worked out before either is stored, because the second is also measured from
    // the unclipped x1 and y1.
    const int nx1 = toInt32(x1 + t0 * dx), ny1 = toInt32(y1 + t0 * dy);
    const int nx2 = toInt32(x1 + t1 * dx), ny2 = toInt32(y1 + t1 * dy);
    x1 = nx1;
    y1 = ny1;
    x2 = nx2;
    y2 = ny2;
    return true;
}

}  // namespace

int screenWidth(const DisplayServices& services) {
    switch (services.pc.mode()) {
        case VideoMode::Vga640x480x16:
            return 640;
        case VideoMode::Text80x25:
            // A size of 0 puts every point off the screen in the text mode, which is what stops
            // setPixel, readPixel and floodFill there.
            return 0;
        default:
            return 320;
    }
}

int screenHeight(const DisplayServices& services) {
    switch (services.pc.mode()) {
        case VideoMode::Vga640x480x16:
            return 480;
        case VideoMode::Text80x25:
            return 0;
        default:
            return 200;
    }
}

void setMode(DisplayServices& services, VideoMode mode) {
    services.pc.setMode(mode);
    services.cursor = TextCursor{};
    // Must follow the cursor reset, which would otherwise overwrite the colour.
    services.cursor.colour = mode == VideoMode::Text80x25      ? 7
                             : mode == VideoMode::Cga320x200x4 ? 3
                                                               : 15;
}

void clearScreen(DisplayServices& services) {
    uint8_t* vram = services.pc.videoMemory();
    switch (services.pc.mode()) {
        case VideoMode::Vga320x200x256:
            std::fill(vram, vram + 64000, 0);
            break;
        case VideoMode::Vga640x480x16:
            std::fill(vram, vram + 640 * 480, 0);
            break;
        case VideoMode::Cga320x200x4:
            std::fill(vram, vram + 0x4000, 0);
            break;
        case VideoMode::Text80x25:
            // A text cell is two bytes, character then attribute: a blank in light grey on black.
            for (int i = 0; i < 80 * 25; ++i) {
                vram[2 * i] = 0x20;
                vram[2 * i + 1] = 0x07;
            }
            break;
    }
    services.cursor.row = 1;
    services.cursor.column = 1;
}

void line(DisplayServices& services, int x1, int y1, int x2, int y2, int colour) {
    if (services.pc.mode() == VideoMode::Text80x25) return;
    if (!clipLine(services, x1, y1, x2, y2)) return;
    rasterise(services, x1, y1, x2, y2, modeColour(services, colour));
}

// Each side is clipped by itself, so a box partly off the screen still shows the sides that cross
// it.
void outlineBox(DisplayServices& services, int x1, int y1, int x2, int y2, int colour) {
    line(services, x1, y1, x2, y1, colour);
    line(services, x2, y1, x2, y2, colour);
    line(services, x2, y2, x1, y2, colour);
    line(services, x1, y2, x1, y1, colour);
}

void filledBox(DisplayServices& services, int x1, int y1, int x2, int y2, int colour) {
    if (services.pc.mode() == VideoMode::Text80x25) return;
    // Corners may come in any order, but must be sorted before the clamping. A box wholly outside
    // ends up with its limits crossed, such as x from 330 to 319, and the loops draw nothing.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, screenWidth(services) - 1);
    y2 = std::min(y2, screenHeight(services) - 1);
    const uint8_t c = modeColour(services, colour);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) plot(services, x, y, c);
    }
}

void setPixel(DisplayServices& services, int x, int y, int colour) {
    if (onScreen(services, x, y)) plot(services, x, y, modeColour(services, colour));
}

int readPixel(DisplayServices& services, int x, int y) {
    if (!onScreen(services, x, y)) return -1;
    const uint8_t* vram = services.pc.videoMemory();
    switch (services.pc.mode()) {
        case VideoMode::Vga320x200x256:
            return vram[y * 320 + x];
        case VideoMode::Vga640x480x16:
            return vram[y * 640 + x];
        case VideoMode::Cga320x200x4:
            // Undoes the address and shift that plot uses for this mode; the two must change
            // together.
            return (vram[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4] >> (6 - 2 * (x % 4))) & 3;
        case VideoMode::Text80x25:
            return -1;
    }
    return -1;
}

// A scan-line fill of the 4-connected area of pixels that are not the border colour.
// Every pixel is visited once, so an area that already holds the paint colour is
// repainted harmlessly instead of stopping the fill.
void floodFill(DisplayServices& services, int x, int y, int paint, int border) {
    if (!onScreen(services, x, y)) return;
    const int w = screenWidth(services), h = screenHeight(services);
    // The border is reduced as plotted colours are, or it would never match: in the four-colour
    // mode a border of 7 is found as 3.
    const int borderColour = modeColour(services, border);
    const uint8_t paintColour = modeColour(services, paint);
    if (readPixel(services, x, y) == borderColour) return;
    std::vector<uint8_t> visited(static_cast<std::size_t>(w) * h, 0);
    auto open = [&](int px, int py) {
        return !visited[static_cast<std::size_t>(py) * w + px] &&
               readPixel(services, px, py) != borderColour;
    };
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        // A run can be queued from several neighbours, and may have been filled since this entry
        // was pushed.
        if (!open(sx, sy)) continue;
        int left = sx, right = sx;
        while (left > 0 && open(left - 1, sy)) --left;
        while (right < w - 1 && open(right + 1, sy)) ++right;
        for (int px = left; px <= right; ++px) {
            // Marking before the rows above and below are searched keeps them from queueing this
            // run again, which is what ends the fill.
            visited[static_cast<std::size_t>(sy) * w + px] = 1;
            plot(services, px, sy, paintColour);
        }
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= h) continue;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool o = open(px, ny);
                // Only the first pixel of each open run is queued, since the fill widens it both
                // ways later. With 3..5 and 8..9 open, just 3 and 8 are pushed.
                if (o && !inRun) stack.emplace_back(px, ny);
                inRun = o;
            }
        }
    }
}

void circle(DisplayServices& services, int cx, int cy, Real radius, int colour) {
    const Real r = roundEven(radius);
    // Written as a negated test so that a NaN radius is refused along with negative ones.
    if (!(r >= 0)) throw FatalError("Illegal function call");
    if (r > 32767) throw FatalError("Overflow");
    const int rad = toInt32(r);
    // Midpoint circle: square pixels, so the circle is round where the pixels are square.
    int x = rad, y = 0, err = 1 - rad;
    // Walks one eighth of the circle, from (rad, 0) to the diagonal, and mirrors each point eight
    // ways. Radius 3 visits (3, 0), (3, 1) and (2, 2); radius 0 plots just the centre.
    while (x >= y) {
        const int pts[8][2] = {{x, y},   {y, x},   {-y, x}, {-x, y},
                               {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        // Mirrored points can coincide, which only rewrites a pixel. Each is clipped alone, so the
        // centre may lie off the screen.
        for (const auto& p : pts) setPixel(services, cx + p[0], cy + p[1], colour);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

}  // namespace retrace
