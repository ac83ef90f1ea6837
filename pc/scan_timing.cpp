#include "pc/scan_timing.h"

namespace retrace {

namespace {

// A mode's timing is a horizontal timing (the dot clock and the dots of a line) and a
// vertical one (the lines of a frame).
struct Horizontal {
    uint32_t dotClockHz;
    uint16_t dotsPerLine, visibleDots, sideBorderDots, dotsPerPixel;
};
struct Vertical {
    uint16_t linesPerFrame, visibleLines, bottomBorderLines, topBorderLines, retraceStartLine;
};

constexpr ScanTiming modeTiming(Horizontal h, Vertical v) {
    return {.dotClockHz = h.dotClockHz,
            .dotsPerLine = h.dotsPerLine,
            .visibleDots = h.visibleDots,
            .sideBorderDots = h.sideBorderDots,
            .linesPerFrame = v.linesPerFrame,
            .visibleLines = v.visibleLines,
            .bottomBorderLines = v.bottomBorderLines,
            .topBorderLines = v.topBorderLines,
            .retraceStartLine = v.retraceStartLine,
            .retraceLines = 2,
            .dotsPerPixel = h.dotsPerPixel};
}

// Horizontal: 100 characters total, 80 displayed, 18 blanked (chars 80 to 98), one
// character of border on either side: 8 dots, or 9 in the 9-dot text mode. The
// 320-pixel modes show each pixel two dots wide.
constexpr Horizontal k640Dots{25'175'000, 800, 640, 8, 1};
constexpr Horizontal k320Pixels{25'175'000, 800, 640, 8, 2};
constexpr Horizontal k720TextDots{28'322'000, 900, 720, 9, 1};

// 400-line modes (13h, 3, 4): vertical total 449 (CRTC 06h = BFh plus overflow),
// display end 399 (12h = 8Fh), blanking from line 407 to 440 (15h = 96h, 16h = B9h),
// retrace on lines 412 and 413 (10h = 9Ch, 11h low bits = Eh). That leaves 7 border
// lines below the picture (400-406) and 8 above it (441-448). The 200-row modes
// scan each row twice.
constexpr Vertical k400Lines{449, 400, 7, 8, 412};
// 480-line mode (12h): vertical total 525 (06h = 0Bh plus overflow), display end 479
// (12h = DFh), blanking from line 487 to 516 (15h = E7h, 16h = 04h), retrace on lines
// 490 and 491 (10h = EAh, 11h = 8Ch): 7 border lines below, 8 above.
constexpr Vertical k480Lines{525, 480, 7, 8, 490};

constexpr ScanTiming kText = modeTiming(k720TextDots, k400Lines);
constexpr ScanTiming k320x200 = modeTiming(k320Pixels, k400Lines);  // modes 13h and 4
constexpr ScanTiming k640x480 = modeTiming(k640Dots, k480Lines);

}  // namespace

const ScanTiming& scanTiming(VideoMode mode) {
    switch (mode) {
        case VideoMode::Text80x25:
            return kText;
        case VideoMode::Vga320x200x256:
        case VideoMode::Cga320x200x4:
            return k320x200;
        case VideoMode::Vga640x480x16:
            return k640x480;
    }
    return kText;
}

}  // namespace retrace
