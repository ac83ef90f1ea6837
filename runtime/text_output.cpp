/*
 * Draws strings cell by cell at a cursor kept in the services object, so position and colour carry
 * over between calls. printLine wraps through newLine, which moves the cursor down or has
 * scrollArea shift the picture, and hands each character to drawCell. The video mode is looked up
 * afresh at each step and decides the grid, the cell height and whether a cell is a character and
 * attribute pair or a block of pixels.
 */
#include "runtime/text_output.h"

#include <algorithm>

#include "pc/adapter_font.h"
#include "runtime/draw.h"

namespace retrace {

namespace {

int cellHeight(const DisplayServices& services) {
    return services.pc.mode() == VideoMode::Vga640x480x16 ? 16 : 8;
}

void drawCell(DisplayServices& services, int row, int column, uint8_t ch) {
    uint8_t* vram = services.pc.videoMemory();
    const VideoMode mode = services.pc.mode();
    if (mode == VideoMode::Text80x25) {
        // Rows and columns count from 1 and a cell takes two bytes: row 2, column 3 gives (80 + 2)
        // * 2 = 164.
        const int at = ((row - 1) * 80 + (column - 1)) * 2;
        vram[at] = ch;
        vram[at + 1] = static_cast<uint8_t>(services.cursor.colour & 0x7F);
        return;
    }
    const int h = cellHeight(services);
    const uint8_t* glyph = h == 16 ? adapterFont8x16() + ch * 16 : adapterFont8x8() + ch * 8;
    const int x0 = 8 * (column - 1), y0 = h * (row - 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Bit 7 is the leftmost pixel; clear bits are painted 0, so a new character fully
            // replaces what its cell held.
            setPixel(services, x0 + x, y0 + y,
                     (glyph[y] & (0x80 >> x)) ? services.cursor.colour : 0);
        }
    }
}

// Scrolls rows 1 .. last-1 up by one; the row that comes in is blank.
void scrollArea(DisplayServices& services) {
    const int rows = textRows(services) - 1;
    uint8_t* vram = services.pc.videoMemory();
    switch (services.pc.mode()) {
        case VideoMode::Text80x25:
            // The ranges overlap, which std::copy allows here because the destination starts
            // before the source.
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
            // Going from the top down reads row y + 8 before it is itself overwritten.
            for (int y = 0; y < (rows - 1) * 8; ++y) {
                for (int x = 0; x < 320; ++x)
                    setPixel(services, x, y, readPixel(services, x, y + 8));
            }
            filledBox(services, 0, (rows - 1) * 8, 319, rows * 8 - 1, 0);
            break;
    }
}

// Column 1 of the next row; at the bottom of the scrolling area the area scrolls.
// On the last row, outside the area, the cursor stays where it is.
void newLine(DisplayServices& services) {
    services.cursor.column = 1;
    const int areaBottom = textRows(services) - 1;
    if (services.cursor.row < areaBottom) {
        ++services.cursor.row;
    } else if (services.cursor.row == areaBottom) {
        scrollArea(services);
    }
}

}  // namespace

int textColumns(const DisplayServices& services) {
    const VideoMode m = services.pc.mode();
    return m == VideoMode::Vga320x200x256 || m == VideoMode::Cga320x200x4 ? 40 : 80;
}

int textRows(const DisplayServices& services) {
    return services.pc.mode() == VideoMode::Vga640x480x16 ? 30 : 25;
}

void setTextColour(DisplayServices& services, int colour) {
    services.cursor.colour = static_cast<int16_t>(colour & 0xFF);
}

void setCursor(DisplayServices& services, int row, int column) {
    // The limits are those of the mode now set: row 30 stays 30 in the 640x480 mode but becomes 25
    // elsewhere.
    services.cursor.row = static_cast<int16_t>(std::clamp(row, 1, textRows(services)));
    services.cursor.column = static_cast<int16_t>(std::clamp(column, 1, textColumns(services)));
}

void printLine(DisplayServices& services, std::string_view text) {
    for (char c : text) {
        // Wrapping waits for a character that needs the room: 40 characters from column 1 of a
        // 40-column mode leave the column at 41, and the closing newLine then advances one row,
        // not two.
        if (services.cursor.column > textColumns(services)) newLine(services);
        drawCell(services, services.cursor.row, services.cursor.column, static_cast<uint8_t>(c));
        ++services.cursor.column;
    }
    newLine(services);
}

}  // namespace retrace
