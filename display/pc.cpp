// The emulated PC's beam and ports.
//
// The beam runs by virtual time from the moment of the last mode set: line n (counted
// from that moment) starts at epoch + n * dotsPerLine / dotClock, computed exactly in
// integers so that no rounding error builds up over a long run. A picture starts at
// the first line of the top border and ends when the vertical retrace begins; its
// lines are composed only when the host asked for them.
#include "display/pc.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "display/adapter_font.h"
#include "display/costs.h"
#include "display/host_link.h"

namespace retrace {

namespace {

// The 16-colour attribute mapping of the text and 640x480 modes: the 16 colours sit
// at DAC entries 0-5, 20, 7 and 56-63 of the 64-colour table.
constexpr std::array<uint8_t, 16> kEgaAttributes{0,  1,  2,  3,  4,  5,  20, 7,
                                                 56, 57, 58, 59, 60, 61, 62, 63};
// BIOS mode 4 with palette 1 at high intensity.
constexpr std::array<uint8_t, 16> kCgaAttributes{0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                                 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr std::array<uint8_t, 16> kIdentityAttributes{0, 1, 2,  3,  4,  5,  6,  7,
                                                      8, 9, 10, 11, 12, 13, 14, 15};

// The 64-colour table: bits rgbRGB, a capital bit adds 2Ah, a small bit 15h.
DacEntry ega64(unsigned i) {
    auto component = [i](unsigned high, unsigned low) {
        return static_cast<uint8_t>(((i >> high) & 1 ? 0x2A : 0) + ((i >> low) & 1 ? 0x15 : 0));
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// The 16 CGA colours: entry 6 is brown, not dark yellow.
DacEntry cga16(unsigned c) {
    uint8_t i = (c & 8) ? 0x15 : 0;
    DacEntry e{static_cast<uint8_t>(((c & 4) ? 0x2A : 0) + i),
               static_cast<uint8_t>(((c & 2) ? 0x2A : 0) + i),
               static_cast<uint8_t>(((c & 1) ? 0x2A : 0) + i)};
    if (c == 6) e.green = 0x15;
    return e;
}

// The default palette of the 256-colour mode: the 16 colours, 16 greys, then nine
// blocks of 24 hues walking the colour wheel, then 8 black entries.
std::array<DacEntry, 256> vgaDefaultPalette() {
    std::array<DacEntry, 256> p{};
    for (unsigned c = 0; c < 16; ++c) p[c] = cga16(c);
    constexpr std::array<uint8_t, 16> greys{0,  5,  8,  11, 14, 17, 20, 24,
                                            28, 32, 36, 40, 45, 50, 56, 63};
    for (unsigned k = 0; k < 16; ++k) p[16 + k] = {greys[k], greys[k], greys[k]};
    constexpr uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (unsigned block = 0; block < 9; ++block) {
        const uint8_t* L = levels[block];
        for (unsigned h = 0; h < 24; ++h) {
            unsigned k = h % 4;
            uint8_t up = L[k], down = L[4 - k], lo = L[0], hi = L[4];
            DacEntry e{};
            switch (h / 4) {
                case 0:
                    e = {up, lo, hi};
                    break;  // blue to magenta: red rises
                case 1:
                    e = {hi, lo, down};
                    break;  // magenta to red: blue falls
                case 2:
                    e = {hi, up, lo};
                    break;  // red to yellow: green rises
                case 3:
                    e = {down, hi, lo};
                    break;  // yellow to green: red falls
                case 4:
                    e = {lo, hi, up};
                    break;  // green to cyan: blue rises
                default:
                    e = {lo, down, hi};
                    break;  // cyan to blue: green falls
            }
            p[32 + block * 24 + h] = e;
        }
    }
    return p;
}

}  // namespace

Pc::Pc(HostLink& host, double timeOfDayAtStart) : host_(host), timeOfDayAtStart_(timeOfDayAtStart) {
    setMode(VideoMode::Text80x25);
}

double Pc::timeOfDaySeconds() const {
    double t = timeOfDayAtStart_ + static_cast<double>(nowNs_) / 1e9;
    return std::fmod(t, 86400.0);
}

void Pc::loadDefaultDac() {
    dac_.fill({});
    switch (mode_) {
        case VideoMode::Vga320x200x256:
            dac_ = vgaDefaultPalette();
            break;
        case VideoMode::Text80x25:
        case VideoMode::Vga640x480x16:
            for (unsigned i = 0; i < 64; ++i) dac_[i] = ega64(i);
            break;
        case VideoMode::Cga320x200x4:
            // The CGA table: bits 0-2 the colour, bit 4 the intensity.
            for (unsigned i = 0; i < 64; ++i) dac_[i] = cga16((i & 7) | ((i & 0x10) ? 8 : 0));
            break;
    }
}

void Pc::setMode(VideoMode mode) {
    mode_ = mode;
    timing_ = &scanTiming(mode);
    if (mode == VideoMode::Text80x25) {
        for (std::size_t i = 0; i < 0x8000; i += 2) {
            vram_[i] = 0x20;
            vram_[i + 1] = 0x07;
        }
        std::fill(vram_.begin() + 0x8000, vram_.end(), 0);
    } else {
        std::fill(vram_.begin(), vram_.end(), 0);
    }
    loadDefaultDac();
    dacWriteIndex_ = dacReadIndex_ = 0;
    dacWriteComponent_ = dacReadComponent_ = 0;
    crtc_.fill(0);
    crtc_[kRowOffsetRegister] = 0x28;  // the standard row offset of every mode used here
    switch (mode) {
        case VideoMode::Vga320x200x256:
            attribute_ = kIdentityAttributes;
            break;
        case VideoMode::Cga320x200x4:
            attribute_ = kCgaAttributes;
            break;
        default:
            attribute_ = kEgaAttributes;
            break;
    }
    overscanColour_ = 0;

    // The beam restarts at the top of a picture: the one in progress is dropped.
    epochNs_ = nowNs_;
    lineSerial_ = 0;
    const uint64_t numerator = static_cast<uint64_t>(timing_->dotsPerLine) * 1'000'000'000ull;
    const uint64_t g = std::gcd(numerator, static_cast<uint64_t>(timing_->dotClockHz));
    lineNsNumerator_ = numerator / g;
    lineNsDenominator_ = timing_->dotClockHz / g;
    visibleEndNs_ =
        static_cast<uint64_t>(timing_->visibleDots) * 1'000'000'000ull / timing_->dotClockHz;
    beamLine_ = static_cast<uint16_t>(timing_->firstTopBorderLine());
    lineStartNs_ = nowNs_;
    nextLineStartNs_ = lineStartTime(1);
    enterLine();
}

uint64_t Pc::lineStartTime(uint64_t serial) const {
    // serial * dotsPerLine / dotClock seconds, with the fraction reduced so that the
    // product stays within 64 bits for weeks of virtual time.
    return epochNs_ + serial * lineNsNumerator_ / lineNsDenominator_;
}

void Pc::spend(uint64_t ns) {
    advance(ns);
}

static_assert(cost::portAccessNs == 1000, "the status port's short way assumes the same cost");

void Pc::passLines() {
    while (nowNs_ >= nextLineStartNs_) {
        ++lineSerial_;
        lineStartNs_ = nextLineStartNs_;
        nextLineStartNs_ = lineStartTime(lineSerial_ + 1);
        beamLine_ =
            static_cast<uint16_t>(beamLine_ + 1 == timing_->linesPerFrame ? 0 : beamLine_ + 1);
        enterLine();
    }
}

void Pc::startPicture() {
    composing_ = host_.wantsPicture(framesCompleted_ + 1);
    if (!composing_) return;
    const ScanTiming& t = *timing_;
    picture_.mode = mode_;
    picture_.width = t.pictureWidth();
    picture_.height = t.pictureHeight();
    picture_.dotsPerPixel = t.dotsPerPixel;
    picture_.borderLeft = t.sideBorderPixels();
    picture_.borderTop = t.topBorderLines;
    picture_.frameNumber = framesCompleted_ + 1;
    picture_.pixels.assign(static_cast<std::size_t>(picture_.width) * picture_.height, 0);
}

void Pc::enterLine() {
    const ScanTiming& t = *timing_;
    const int line = beamLine_;
    if (line == t.firstTopBorderLine()) startPicture();
    if (line == t.retraceStartLine) {
        ++framesCompleted_;
        host_.frameEnded(framesCompleted_, composing_ ? &picture_ : nullptr, *this);
        composing_ = false;
        return;
    }
    if (!composing_) return;
    if (line < t.visibleLines + t.bottomBorderLines) {
        composeLine(t.topBorderLines + line, line < t.visibleLines ? line : -1);
    } else if (line >= t.firstTopBorderLine()) {
        composeLine(line - t.firstTopBorderLine(), -1);
    }
}

void Pc::composeLine(int pictureRow, int visibleLine) {
    Rgb6* row = picture_.pixels.data() + static_cast<std::size_t>(pictureRow) * picture_.width;
    const Rgb6 border = dacColour(overscanColour_);
    const int side = picture_.borderLeft;
    if (visibleLine < 0) {
        std::fill(row, row + picture_.width, border);
        return;
    }
    std::fill(row, row + side, border);
    std::fill(row + picture_.width - side, row + picture_.width, border);
    composeVisible(row + side, visibleLine);
}

void Pc::composeVisible(Rgb6* out, int visibleLine) {
    const unsigned offset = crtc_[kRowOffsetRegister];
    switch (mode_) {
        case VideoMode::Vga320x200x256: {
            // The row offset counts 8 bytes a unit here (40 -> 320 bytes a row).
            const unsigned start = static_cast<unsigned>(visibleLine / 2) * offset * 8;
            for (unsigned x = 0; x < 320; ++x) out[x] = dacColour(vram_[(start + x) & 0xFFFF]);
            break;
        }
        case VideoMode::Vga640x480x16: {
            const std::size_t start = static_cast<std::size_t>(visibleLine) * offset * 16;
            for (unsigned x = 0; x < 640; ++x) {
                out[x] = dacColour(attribute_[vram_[(start + x) % kVideoMemoryBytes] & 15]);
            }
            break;
        }
        case VideoMode::Cga320x200x4: {
            const unsigned row = static_cast<unsigned>(visibleLine / 2);
            const unsigned start = (row & 1) * 0x2000 + (row >> 1) * offset * 2;
            for (unsigned x = 0; x < 320; ++x) {
                uint8_t b = vram_[(start + x / 4) & 0x7FFF];
                out[x] = dacColour(attribute_[(b >> (6 - 2 * (x % 4))) & 3]);
            }
            break;
        }
        case VideoMode::Text80x25: {
            const unsigned charRow = static_cast<unsigned>(visibleLine / 16);
            const unsigned glyphLine = static_cast<unsigned>(visibleLine % 16);
            const unsigned start = charRow * offset * 4;
            const uint8_t* font = adapterFont8x16();
            for (unsigned col = 0; col < 80; ++col) {
                const uint8_t ch = vram_[(start + col * 2) & 0x7FFF];
                const uint8_t attr = vram_[(start + col * 2 + 1) & 0x7FFF];
                const Rgb6 fg = dacColour(attribute_[attr & 15]);
                const Rgb6 bg = dacColour(attribute_[(attr >> 4) & 7]);
                const uint8_t bits = font[ch * 16 + glyphLine];
                Rgb6* cell = out + col * 9;
                for (unsigned d = 0; d < 8; ++d) cell[d] = (bits & (0x80 >> d)) ? fg : bg;
                // The ninth dot repeats the eighth for the line-drawing characters.
                cell[8] = (ch >= 0xC0 && ch <= 0xDF && (bits & 1)) ? fg : bg;
            }
            break;
        }
    }
}

uint8_t Pc::inOther(uint16_t portNumber) {
    advance(cost::portAccessNs);
    switch (portNumber) {
        case port::keyboardData:
            return keyboardPort_;
        case port::dacPixelMask:
            return 0xFF;
        case port::dacReadIndex:
            return dacLastWasRead_ ? 3 : 0;
        case port::dacWriteIndex:
            return dacWriteIndex_;
        case port::dacData: {
            const DacEntry& e = dac_[dacReadIndex_];
            const uint8_t v = dacReadComponent_ == 0   ? e.red
                              : dacReadComponent_ == 1 ? e.green
                                                       : e.blue;
            if (++dacReadComponent_ == 3) {
                dacReadComponent_ = 0;
                ++dacReadIndex_;
            }
            return v;
        }
        case port::crtcIndex:
            return crtcIndex_;
        case port::crtcData:
            return crtc_[crtcIndex_];
        default:
            return 0xFF;
    }
}

void Pc::out(uint16_t portNumber, uint8_t value) {
    // The lines the beam passes during the access still show the state before it.
    advance(cost::portAccessNs);
    switch (portNumber) {
        case port::dacWriteIndex:
            dacWriteIndex_ = value;
            dacWriteComponent_ = 0;
            dacLastWasRead_ = false;
            break;
        case port::dacReadIndex:
            dacReadIndex_ = value;
            dacReadComponent_ = 0;
            dacLastWasRead_ = true;
            break;
        case port::dacData:
            dacLatch_[dacWriteComponent_] = value & 0x3F;
            if (++dacWriteComponent_ == 3) {
                dac_[dacWriteIndex_] = {dacLatch_[0], dacLatch_[1], dacLatch_[2]};
                dacWriteComponent_ = 0;
                ++dacWriteIndex_;
            }
            break;
        case port::crtcIndex:
            crtcIndex_ = value;
            break;
        case port::crtcData:
            crtc_[crtcIndex_] = value;
            break;
        default:
            break;
    }
}

bool Pc::typeKey(uint16_t biosKey) {
    if (typedKeys_.size() >= kTypedKeyCapacity) return false;
    typedKeys_.push_back(biosKey);
    return true;
}

std::optional<uint16_t> Pc::takeTypedKey() {
    if (typedKeys_.empty()) return std::nullopt;
    uint16_t k = typedKeys_.front();
    typedKeys_.pop_front();
    return k;
}

}  // namespace retrace
