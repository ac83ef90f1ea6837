/*
 * Prints text by writing character cells or glyph pixels straight into video memory. printLine
 * draws each character at the shared sv.cursor and leaves line ends to newLine, which moves the
 * cursor down or has scrollArea shift the rows. Rows and columns count from 1, and the last row
 * stays out of the scrolling.
 */
#include "display/text_output.h"

#include <algorithm>

#include "display/adapter_font.h"
#include "display/draw.h"

namespace retrace {

namespace {

int cellHeight(const Services& sv) {
    return sv.pc.mode() == VideoMode::Vga640x480x16 ? 16 : 8;
}

void drawCell(Services& sv, int row, int column, uint8_t ch) {
    uint8_t* vram = sv.pc.videoMemory();
    const VideoMode mode = sv.pc.mode();
    if (mode == VideoMode::Text80x25) {
        const int at = ((row - 1) * 80 + (column - 1)) * 2;
        vram[at] = ch;
        // Bit 7 is dropped, leaving the foreground in bits 0-3 and the background in bits 4-6.
        vram[at + 1] = static_cast<uint8_t>(sv.cursor.colour & 0x7F);
        return;
    }
    const int h = cellHeight(sv);
    const uint8_t* glyph = h == 16 ? adapterFont8x16() + ch * 16 : adapterFont8x8() + ch * 8;
    const int x0 = 8 * (column - 1), y0 = h * (row - 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Clear glyph bits are drawn as colour 0, so the cell's old content does not show
            // through.
            setPixel(sv, x0 + x, y0 + y, (glyph[y] & (0x80 >> x)) ? sv.cursor.colour : 0);
        }
    }
}

// Scrolls rows 1 .. last-1 up by one; the row that comes in is blank.
void scrollArea(Services& sv) {
    const int rows = textRows(sv) - 1;
    uint8_t* vram = sv.pc.videoMemory();
    switch (sv.pc.mode()) {
        case VideoMode::Text80x25:
            // Here rows is 24: bytes 160-3839 move to 0 and row 25 is untouched. A forward copy
            // suits this overlap because the destination starts before the source.
            std::copy(vram + 160, vram + rows * 160, vram);
            for (int i = (rows - 1) * 80; i < rows * 80; ++i) {
                vram[2 * i] = 0x20;
                vram[2 * i + 1] = 0x07;
            }
            break;
        case VideoMode::Vga320x200x256: {
            const int rowBytes = 320 * 8;
            std::copy(vram + rowBytes, vram + rows * rowBytes, vram);
            std::fill(vram + (rows - 1) * rowBytes, vram + rows * rowBytes, 0);
            break;
        }
        case VideoMode::Vga640x480x16: {
            const int rowBytes = 640 * 16;
            std::copy(vram + rowBytes, vram + rows * rowBytes, vram);
            std::fill(vram + (rows - 1) * rowBytes, vram + rows * rowBytes, 0);
            break;
        }
        case VideoMode::Cga320x200x4:
            for (int y = 0; y < (rows - 1) * 8; ++y) {
                // Even and odd rows lie in separate banks, so this goes by pixel; top to bottom,
                // each source row is read before it is overwritten.
                for (int x = 0; x < 320; ++x) setPixel(sv, x, y, readPixel(sv, x, y + 8));
            }
            filledBox(sv, 0, (rows - 1) * 8, 319, rows * 8 - 1, 0);
            break;
    }
}

// Column 1 of the next row; at the bottom of the scrolling area the area scrolls.
// On the last row, outside the area, the cursor stays where it is.
void newLine(Services& sv) {
    sv.cursor.column = 1;
    const int areaBottom = textRows(sv) - 1;
    if (sv.cursor.row < areaBottom) {
        ++sv.cursor.row;
    } else if (sv.cursor.row == areaBottom) {
        scrollArea(sv);
    }
}

}  // namespace

int textColumns(const Services& sv) {
    const VideoMode m = sv.pc.mode();
    return m == VideoMode::Vga320x200x256 || m == VideoMode::Cga320x200x4 ? 40 : 80;
}

int textRows(const Services& sv) {
    return sv.pc.mode() == VideoMode::Vga640x480x16 ? 30 : 25;
}

void setTextColour(Services& sv, int colour) {
    sv.cursor.colour = static_cast<int16_t>(colour & 0xFF);
}

void setCursor(Services& sv, int row, int column) {
    sv.cursor.row = static_cast<int16_t>(std::clamp(row, 1, textRows(sv)));
    sv.cursor.column = static_cast<int16_t>(std::clamp(column, 1, textColumns(sv)));
}

void printLine(Services& sv, std::string_view text) {
    for (char c : text) {
        // The wrap waits for the next character: 80 characters from column 1 of an 80-column mode
        // leave the column at 81 and cause one newLine, not two.
        if (sv.cursor.column > textColumns(sv)) newLine(sv);
        drawCell(sv, sv.cursor.row, sv.cursor.column, static_cast<uint8_t>(c));
        ++sv.cursor.column;
    }
    newLine(sv);
}

}  // namespace retrace
