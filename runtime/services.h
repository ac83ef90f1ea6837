#pragma once
// The display services that every screen uses, and the state they keep: the skip
// state, the saved and target palettes, the text cursor, the open files and the
// random generator. The operations themselves are free functions in pacing.h,
// palette.h, draw.h, text_output.h, files.h and dos.h, each taking this object.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace retrace {

// Three 256-entry tables of 16-bit components, 0..63 each.
struct PaletteTables {
    std::array<int16_t, 256> red{};
    std::array<int16_t, 256> green{};
    std::array<int16_t, 256> blue{};
};

// The skip protocol: Escape seen by a poll asks the screen to return, and the driver
// marks the skip handled while it moves on (the trace shows the numbers).
enum class SkipState : int16_t { Running = 0, EscapeSeen = 1, Handled = 2 };

struct TextCursor {
    int16_t row = 1;     // 1-based
    int16_t column = 1;  // 1-based; one past the last column after a full row
    int16_t colour = 7;
};

// An open file descriptor of the host's, closed with the last object that holds it.
// Copies share it: every read names its own offset (pread), so a copy's position is
// its own, and a run's kept states cost no descriptors of their own.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd);
    int get() const { return owner_ ? *owner_ : -1; }

  private:
    std::shared_ptr<const int> owner_;
};

// A file opened by number. Its bytes are read when asked for, at the position asked,
// through one block kept in memory, so a file costs the same whatever its size. A
// file without a descriptor is `bytes` alone (a file that was missing, or one a tool
// or test hands over from memory).
struct OpenFile {
    std::vector<uint8_t> bytes;        // the content of a file held in memory
    uint32_t position = 0;             // 0-based: the next byte to read
    FileDescriptor fd;                 // the file on disk, when there is one
    std::string name;                  // for the messages of a failed read
    uint64_t blockStart = UINT64_MAX;  // the block last read, as a byte offset; none yet
    std::vector<uint8_t> block;        // its bytes (fewer at the end of the file)
};

class DisplayServices {
  public:
    DisplayServices(Pc& pcRef, std::filesystem::path dataDirectory, std::string commandLineTail)
        : pc(pcRef),
          dataDir(std::move(dataDirectory)),
          rawCommandTail(std::move(commandLineTail)) {}

    Pc& pc;
    std::filesystem::path dataDir;
    std::string rawCommandTail;

    SkipState skipState = SkipState::Running;
    PaletteTables savedPalette;
    PaletteTables targetPalette;
    TextCursor cursor;
    std::map<int, OpenFile> files;
    uint32_t randomSeed = 0x050000;  // 24 bits
};

}  // namespace retrace
