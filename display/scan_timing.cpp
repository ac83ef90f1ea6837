#include "display/scan_timing.h"

namespace retrace {

namespace {

// 400-line modes (13h, 3, 4): vertical total 449 (CRTC 06h = BFh plus overflow),
// display end 399 (12h = 8Fh), blanking from line 407 to 440 (15h = 96h, 16h = B9h),
// retrace on lines 412 and 413 (10h = 9Ch, 11h low bits = Eh). That leaves 7 border
// lines below the picture (400-406) and 8 above it (441-448).
// Horizontal: 100 characters total, 80 displayed, 18 blanked (chars 80 to 98), one
// character of border on either side: 8 dots, or 9 in the 9-dot text mode.
constexpr ScanTiming kMode13h{25'175'000, 800, 640, 8, 449, 400, 7, 8, 412, 2, 2, 2};
constexpr ScanTiming kText{28'322'000, 900, 720, 9, 449, 400, 7, 8, 412, 2, 1, 1};
constexpr ScanTiming kMode4{25'175'000, 800, 640, 8, 449, 400, 7, 8, 412, 2, 2, 2};
// 480-line mode (12h): vertical total 525 (06h = 0Bh plus overflow), display end 479
// (12h = DFh), blanking from line 487 to 516 (15h = E7h, 16h = 04h), retrace on lines
// 490 and 491 (10h = EAh, 11h = 8Ch): 7 border lines below, 8 above.
constexpr ScanTiming kMode12h{25'175'000, 800, 640, 8, 525, 480, 7, 8, 490, 2, 1, 1};

}  // namespace

const ScanTiming& scanTiming(VideoMode mode) {
    switch (mode) {
        case VideoMode::Text80x25:
            return kText;
        case VideoMode::Vga320x200x256:
            return kMode13h;
        case VideoMode::Vga640x480x16:
            return kMode12h;
        case VideoMode::Cga320x200x4:
            return kMode4;
    }
    return kText;
}

}  // namespace retrace
