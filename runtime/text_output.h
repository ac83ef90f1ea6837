#pragma once
// Text at the cursor in the adapter's font: 40x25 cells of 8x8 in the 320x200 mode,
// 80x30 of 8x16 in the 640x480 mode, 80x25 in the text mode. Rows 1 to (last - 1)
// form the scrolling area.
#include <cstdint>
#include <string_view>

#include "runtime/services.h"

namespace retrace {

void setTextColour(DisplayServices& services, int colour);
void setCursor(DisplayServices& services, int row, int column);
void printLine(DisplayServices& services, std::string_view text);

int textColumns(const DisplayServices& services);
int textRows(const DisplayServices& services);

}  // namespace retrace
