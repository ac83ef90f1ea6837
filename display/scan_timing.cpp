#include "display/scan_timing.h"

namespace retrace {

namespace {

// 400-line modes (13h, 3, 4): vertical total 449 (CRTC 06h = BFh plus overflow),
// display end 399 (12h = 8Fh), blanking from line 407 to 440 (15h = 96h, 16h = B9h),
// retrace on lines 412 and 413 (10h = 9Ch, 11h low bits = Eh). That leaves 7 border
// lines below the picture (400-406) and 8 above it (441-448).
// Horizontal: 100 characters total, 80 displayed, 18 blanked (chars 80 to 98), one
// character of border on either side: 8 dots, or 9 in the 9-dot text mode. The two
// 320-pixel graphics modes (13h and 4) scan alike: each pixel two dots wide, each
// row scanned twice.
constexpr ScanTiming k400LineGraphics{.dotClockHz = 25'175'000,
                                      .dotsPerLine = 800,
                                      .visibleDots = 640,
                                      .sideBorderDots = 8,
                                      .linesPerFrame = 449,
                                      .visibleLines = 400,
                                      .bottomBorderLines = 7,
                                      .topBorderLines = 8,
                                      .retraceStartLine = 412,
                                      .retraceLines = 2,
                                      .dotsPerPixel = 2};
constexpr ScanTiming kText{.dotClockHz = 28'322'000,
                           .dotsPerLine = 900,
                           .visibleDots = 720,
                           .sideBorderDots = 9,
                           .linesPerFrame = 449,
                           .visibleLines = 400,
                           .bottomBorderLines = 7,
                           .topBorderLines = 8,
                           .retraceStartLine = 412,
                           .retraceLines = 2,
                           .dotsPerPixel = 1};
// 480-line mode (12h): vertical total 525 (06h = 0Bh plus overflow), display end 479
// (12h = DFh), blanking from line 487 to 516 (15h = E7h, 16h = 04h), retrace on lines
// 490 and 491 (10h = EAh, 11h = 8Ch): 7 border lines below, 8 above.
constexpr ScanTiming kMode12h{.dotClockHz = 25'175'000,
                              .dotsPerLine = 800,
                              .visibleDots = 640,
                              .sideBorderDots = 8,
                              .linesPerFrame = 525,
                              .visibleLines = 480,
                              .bottomBorderLines = 7,
                              .topBorderLines = 8,
                              .retraceStartLine = 490,
                              .retraceLines = 2,
                              .dotsPerPixel = 1};

}  // namespace

const ScanTiming& scanTiming(VideoMode mode) {
    switch (mode) {
        case VideoMode::Text80x25:
            return kText;
        case VideoMode::Vga320x200x256:
        case VideoMode::Cga320x200x4:
            return k400LineGraphics;
        case VideoMode::Vga640x480x16:
            return kMode12h;
    }
    return kText;
}

}  // namespace retrace
