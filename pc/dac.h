#pragma once
// The DAC: 256 palette entries of 6-bit red, green and blue, written and read through
// its ports with auto-incrementing indices (port 3C8h sets the write index, 3C7h the
// read index, and each three accesses of 3C9h move to the next entry).
//
// Kept simple: the pixel mask (3C6h) is fixed at FFh, and the border shows entry 0.
#include <array>
#include <cstdint>

#include "pc/picture.h"

namespace retrace {

struct DacEntry {
    uint8_t red = 0, green = 0, blue = 0;
};

using DacPalette = std::array<DacEntry, 256>;

class Dac {
  public:
    static constexpr uint8_t kPixelMask = 0xFF;

    // Port 3C8h: the entry the next writes go to, starting with its red.
    void setWriteIndex(uint8_t index);
    uint8_t writeIndex() const { return writeIndex_; }
    // Port 3C7h written: the entry the next reads come from, starting with its red.
    void setReadIndex(uint8_t index);
    // Port 3C7h read: 3 after a read index was set, 0 after a write index.
    uint8_t state() const { return lastWasRead_ ? 3 : 0; }
    // Port 3C9h: the next component. An entry changes when its blue is written.
    void writeData(uint8_t value);
    uint8_t readData();

    // The mode set: the mode's default palette, both indices back to entry 0.
    void load(const DacPalette& palette);

    const DacPalette& entries() const { return entries_; }
    // The entry packed as the scanout shows it, kept in step with every change.
    Rgb6 colour(uint8_t index) const { return packed_[index]; }
    const std::array<Rgb6, 256>& colours() const { return packed_; }
    // Counts the changes of any entry: equal counts, the same palette.
    uint64_t changes() const { return changes_; }

  private:
    void pack(int index) {
        const DacEntry& e = entries_[static_cast<std::size_t>(index)];
        packed_[static_cast<std::size_t>(index)] = packRgb6(e.red, e.green, e.blue);
    }
    DacPalette entries_{};
    std::array<Rgb6, 256> packed_{};
    uint64_t changes_ = 0;
    uint8_t writeIndex_ = 0;
    uint8_t readIndex_ = 0;
    uint8_t writeComponent_ = 0;  // 0 red, 1 green, 2 blue
    uint8_t readComponent_ = 0;
    std::array<uint8_t, 3> latch_{};
    bool lastWasRead_ = false;
};

}  // namespace retrace
