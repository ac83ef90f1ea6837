#pragma once
// The scan timing of each video mode, from the standard register values that the
// mode set programs into the CRT controller.
#include <cstdint>

namespace retrace {

enum class VideoMode : uint8_t {
    Text80x25,       // BIOS mode 3: 80x25 colour text, 9x16 character cells
    Vga320x200x256,  // BIOS mode 13h: linear framebuffer, each row scanned twice
    Vga640x480x16,   // BIOS mode 12h: 16 colours, square pixels
    Cga320x200x4,    // BIOS mode 4: CGA four-colour graphics, each row scanned twice
};

struct ScanTiming {
    uint32_t dotClockHz = 0;
    uint16_t dotsPerLine = 0;     // horizontal total
    uint16_t visibleDots = 0;     // display enable, from dot 0 of the line
    uint16_t sideBorderDots = 0;  // overscan left and right of the visible dots
    uint16_t linesPerFrame = 0;   // vertical total
    uint16_t visibleLines = 0;    // lines 0 .. visibleLines-1 show memory
    uint16_t bottomBorderLines = 0;
    uint16_t topBorderLines = 0;    // the last lines of the frame, above line 0
    uint16_t retraceStartLine = 0;  // status bit 3 set on this line and the next
    uint16_t retraceLines = 2;
    uint16_t dotsPerPixel = 1;  // 2 in the 320-pixel modes

    // Width and height of the scanned-out picture: border, visible area, border.
    int pictureWidth() const { return (visibleDots + 2 * sideBorderDots) / dotsPerPixel; }
    int pictureHeight() const { return topBorderLines + visibleLines + bottomBorderLines; }
    int sideBorderPixels() const { return sideBorderDots / dotsPerPixel; }
    int firstTopBorderLine() const { return linesPerFrame - topBorderLines; }
    double framesPerSecond() const {
        return static_cast<double>(dotClockHz) / (static_cast<double>(dotsPerLine) * linesPerFrame);
    }
};

const ScanTiming& scanTiming(VideoMode mode);

}  // namespace retrace
