#pragma once
// Raw-byte files in the data directory, by number. A missing file is created empty
// (or, where it cannot be created, read as empty all the same); bytes past the end
// read as 0. Bytes are read from the file when asked for, so its size costs nothing.
// Fatal (FatalError, naming the file and the system's reason): a name that is not a
// regular file (directory, pipe, device), a file that is there but cannot be opened
// (no permission, a loop of links), a failed read.
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/services.h"

namespace retrace {

void openFile(DisplayServices& services, std::string_view name, int number);
// As openFile, for a file whose bytes a tool or a test holds in memory.
void openMemoryFile(DisplayServices& services, std::vector<uint8_t> bytes, int number);
// The next n bytes; the position advances by n.
std::vector<uint8_t> readBytes(DisplayServices& services, int number, int n);
uint8_t readByte(DisplayServices& services, int number);
// Two bytes, low byte first, as one unsigned 16-bit value.
uint16_t readWord(DisplayServices& services, int number);
// n bytes from a 1-based position; a position below 1 is fatal ("Bad record number").
std::vector<uint8_t> readBytesAt(DisplayServices& services, int number, int32_t position, int n);
void closeFile(DisplayServices& services, int number);

}  // namespace retrace
