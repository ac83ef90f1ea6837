/*
 * Reading and writing step through the palette independently, each with its own index and
 * component counter; both ways of changing entries also refresh the packed colours and advance
 * changes_.
 */
#include "pc/dac.h"

namespace retrace {

// A triple left unfinished is dropped: its latched bytes never reach an entry.
void Dac::setWriteIndex(uint8_t index) {
    writeIndex_ = index;
    writeComponent_ = 0;
    lastWasRead_ = false;
}

void Dac::setReadIndex(uint8_t index) {
    readIndex_ = index;
    readComponent_ = 0;
    lastWasRead_ = true;
}

// The components wait in a latch until the third: an entry never shows half written.
void Dac::writeData(uint8_t value) {
    latch_[writeComponent_] = value & 0x3F;
    if (++writeComponent_ == 3) {
        entries_[writeIndex_] = {latch_[0], latch_[1], latch_[2]};
        pack(writeIndex_);
        ++changes_;
        writeComponent_ = 0;
        // The index is eight bits wide, so entry 255 is followed by entry 0.
        ++writeIndex_;
    }
}

uint8_t Dac::readData() {
    const DacEntry& e = entries_[readIndex_];
    const uint8_t v = readComponent_ == 0 ? e.red : readComponent_ == 1 ? e.green : e.blue;
    if (++readComponent_ == 3) {
        readComponent_ = 0;
        ++readIndex_;
    }
    return v;
}

void Dac::load(const DacPalette& palette) {
    entries_ = palette;
    for (int e = 0; e < 256; ++e) pack(e);
    ++changes_;
    writeIndex_ = readIndex_ = 0;
    writeComponent_ = readComponent_ = 0;
}

}  // namespace retrace
