// The beam and the scanout.
//
// The beam runs by virtual time from the moment of the last mode set: line n (counted
// from that moment) starts at epoch + n * dotsPerLine / dotClock, computed exactly in
// integers so that no rounding error builds up over a long run. A picture starts at
// the first line of the top border and ends when the vertical retrace begins; its
// lines are composed only when the host asked for them.
#include "display/crtc.h"

#include <algorithm>
#include <numeric>

#include "display/adapter_font.h"
#include "display/host_link.h"

namespace retrace {

void CrtController::setMode(VideoMode mode, const bios::AttributePalette& attributes,
                            uint64_t nowNs) {
    mode_ = mode;
    timing_ = &scanTiming(mode);
    registers_.fill(0);
    registers_[bios::kRowOffsetRegister] = bios::kStandardRowOffset;
    attributes_ = attributes;

    epochNs_ = nowNs;
    lineSerial_ = 0;
    const uint64_t numerator = static_cast<uint64_t>(timing_->dotsPerLine) * 1'000'000'000ull;
    const uint64_t g = std::gcd(numerator, static_cast<uint64_t>(timing_->dotClockHz));
    lineNsNumerator_ = numerator / g;
    lineNsDenominator_ = timing_->dotClockHz / g;
    visibleEndNs_ =
        static_cast<uint64_t>(timing_->visibleDots) * 1'000'000'000ull / timing_->dotClockHz;
    beamLine_ = static_cast<uint16_t>(timing_->firstTopBorderLine());
    lineStartNs_ = nowNs;
    nextLineStartNs_ = lineStartTime(1);
    enterLine();
}

uint64_t CrtController::lineStartTime(uint64_t serial) const {
    // serial * dotsPerLine / dotClock seconds, with the fraction reduced so that the
    // product stays within 64 bits for weeks of virtual time.
    return epochNs_ + serial * lineNsNumerator_ / lineNsDenominator_;
}

void CrtController::passLines(uint64_t nowNs) {
    while (nowNs >= nextLineStartNs_) {
        ++lineSerial_;
        lineStartNs_ = nextLineStartNs_;
        nextLineStartNs_ = lineStartTime(lineSerial_ + 1);
        beamLine_ =
            static_cast<uint16_t>(beamLine_ + 1 == timing_->linesPerFrame ? 0 : beamLine_ + 1);
        enterLine();
    }
}

// The beam reaches the start of beamLine_: a new picture begins at the top border,
// the frame ends where the vertical retrace starts, and every other line of the
// picture is composed if the host wants this one.
void CrtController::enterLine() {
    const ScanTiming& t = *timing_;
    const int line = beamLine_;
    if (line == t.firstTopBorderLine()) startPicture();
    if (line == t.retraceStartLine) {
        ++framesCompleted_;
        if (composing_ && pictureChanged_) {
            ++picture_.version;
            pictureChanged_ = false;
        }
        host_.frameEnded(framesCompleted_, composing_ ? &picture_ : nullptr, pc_);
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

void CrtController::startPicture() {
    composing_ = host_.wantsPicture(framesCompleted_ + 1);
    if (!composing_) return;
    const ScanTiming& t = *timing_;
    // Every line of the picture is composed before it is handed over, so the last
    // picture stays in place to be compared with, line by line, as the new one is drawn.
    // The picture is touched only from here on, once the host has asked for it: until
    // then the one it was handed last stays as it was.
    const bool resized = picture_.mode != mode_ || picture_.width != t.pictureWidth() ||
                         picture_.height != t.pictureHeight() || picture_.pixels.empty();
    // A picture dropped half-drawn (a mode set) may have changed lines already: those
    // changes count for the next picture handed over.
    pictureChanged_ = pictureChanged_ || resized;
    picture_.mode = mode_;
    picture_.width = t.pictureWidth();
    picture_.height = t.pictureHeight();
    picture_.dotsPerPixel = t.dotsPerPixel;
    picture_.borderLeft = t.sideBorderPixels();
    picture_.borderTop = t.topBorderLines;
    picture_.frameNumber = framesCompleted_ + 1;
    if (resized) {
        picture_.pixels.assign(static_cast<std::size_t>(picture_.width) * picture_.height, 0);
        picture_.lineVersions.assign(static_cast<std::size_t>(picture_.height),
                                     picture_.version + 1);
        picture_.repeatsLineAbove.assign(static_cast<std::size_t>(picture_.height), 0);
        lineSources_.assign(static_cast<std::size_t>(picture_.height), LineSource{});
        lineBytes_.resize(static_cast<std::size_t>(picture_.height) * 320);
    }
    line_.resize(static_cast<std::size_t>(picture_.width));
    lastRow_.pictureRow = -1;
}

// A line of border (visibleLine < 0) or border, visible dots, border. The border is
// DAC entry 0: the overscan register is never changed from its default.
void CrtController::composeLine(int pictureRow, int visibleLine) {
    LineSource& source = lineSources_[static_cast<std::size_t>(pictureRow)];
    const bool byRow = visibleLine >= 0 && mode_ == VideoMode::Vga320x200x256;
    uint8_t* bytes = &lineBytes_[static_cast<std::size_t>(pictureRow) * 320];
    // The row offset counts 8 bytes a unit here (40 -> 320 bytes a row).
    const unsigned start =
        static_cast<unsigned>(visibleLine / 2) * registers_[bios::kRowOffsetRegister] * 8;
    const bool unwrapped = start + 320 <= 0x10000;
    if (byRow && source.valid && source.start == start && source.dacChanges == dac_.changes() &&
        unwrapped && std::equal(bytes, bytes + 320, vram_.begin() + start)) {
        lastRow_.pictureRow = -1;
        // The line shows what it did; it still repeats the line above only if that
        // one did not change in this picture either.
        if (picture_.lineVersions[static_cast<std::size_t>(pictureRow) - 1] ==
            picture_.version + 1) {
            picture_.repeatsLineAbove[static_cast<std::size_t>(pictureRow)] = 0;
        }
        return;
    }
    source.valid = byRow && unwrapped;
    if (source.valid) {
        source.start = start;
        source.dacChanges = dac_.changes();
        std::copy_n(vram_.begin() + start, 320, bytes);
    }
    Rgb6* row = picture_.pixels.data() + static_cast<std::size_t>(pictureRow) * picture_.width;
    Rgb6* line = line_.data();
    const auto width = static_cast<std::size_t>(picture_.width);
    const bool repeatsLineAbove = visibleLine >= 0 && sameRowAsLastLine(visibleLine);
    picture_.repeatsLineAbove[static_cast<std::size_t>(pictureRow)] = repeatsLineAbove ? 1 : 0;
    if (repeatsLineAbove) {
        // The second scan of a row shows the line above again: taken from there.
        line = row - width;
        lastRow_.pictureRow = -1;
    } else {
        const Rgb6 border = dac_.colour(0);
        const int side = picture_.borderLeft;
        if (visibleLine < 0) {
            std::fill(line, line + width, border);
        } else {
            std::fill(line, line + side, border);
            std::fill(line + width - side, line + width, border);
            composeVisible(line + side, visibleLine);
            if (mode_ == VideoMode::Vga320x200x256) lastRow_.pictureRow = pictureRow;
        }
    }
    if (!std::equal(line, line + width, row)) {
        std::copy(line, line + width, row);
        pictureChanged_ = true;
        // The version this picture gets when it is handed over.
        picture_.lineVersions[static_cast<std::size_t>(pictureRow)] = picture_.version + 1;
    }
}

// In the 320x200x256 mode each row is scanned twice, on an even and an odd line. The
// odd line shows what the even one did when nothing it reads has changed between.
bool CrtController::sameRowAsLastLine(int visibleLine) {
    if (mode_ != VideoMode::Vga320x200x256 || visibleLine % 2 == 0) return false;
    const ScannedRow& last = lastRow_;
    if (last.pictureRow < 0 || last.pictureRow != picture_.borderTop + visibleLine - 1)
        return false;
    const unsigned offset = registers_[bios::kRowOffsetRegister];
    const unsigned start = static_cast<unsigned>(visibleLine / 2) * offset * 8;
    if (start != last.start || dac_.changes() != last.dacChanges || start + 320 > 0x10000)
        return false;
    return std::equal(last.bytes.begin(), last.bytes.end(), vram_.begin() + start);
}

// The visible dots of a line, from video memory through the row offset as it stands.
// The 640x480 mode keeps one byte a pixel rather than four bit planes: the demo only
// ever draws it through the PC's own drawing primitives.
void CrtController::composeVisible(Rgb6* out, int visibleLine) {
    const unsigned offset = registers_[bios::kRowOffsetRegister];
    switch (mode_) {
        case VideoMode::Vga320x200x256: {
            // The row offset counts 8 bytes a unit here (40 -> 320 bytes a row).
            const unsigned start = static_cast<unsigned>(visibleLine / 2) * offset * 8;
            const std::array<Rgb6, 256>& colours = dac_.colours();
            for (unsigned x = 0; x < 320; ++x) {
                const uint8_t index = vram_[(start + x) & 0xFFFF];
                lastRow_.bytes[x] = index;
                out[x] = colours[index];
            }
            lastRow_.start = start;
            lastRow_.dacChanges = dac_.changes();
            break;
        }
        case VideoMode::Vga640x480x16: {
            const std::size_t start = static_cast<std::size_t>(visibleLine) * offset * 16;
            for (unsigned x = 0; x < 640; ++x) {
                out[x] = dac_.colour(attributes_[vram_[(start + x) % kVideoMemoryBytes] & 15]);
            }
            break;
        }
        case VideoMode::Cga320x200x4: {
            const unsigned row = static_cast<unsigned>(visibleLine / 2);
            const unsigned start = (row & 1) * 0x2000 + (row >> 1) * offset * 2;
            for (unsigned x = 0; x < 320; ++x) {
                uint8_t b = vram_[(start + x / 4) & 0x7FFF];
                out[x] = dac_.colour(attributes_[(b >> (6 - 2 * (x % 4))) & 3]);
            }
            break;
        }
        case VideoMode::Text80x25: {
            // No blink: attribute bit 7 is ignored, the background one of 8 colours.
            const unsigned charRow = static_cast<unsigned>(visibleLine / 16);
            const unsigned glyphLine = static_cast<unsigned>(visibleLine % 16);
            const unsigned start = charRow * offset * 4;
            const uint8_t* font = adapterFont8x16();
            for (unsigned col = 0; col < 80; ++col) {
                const uint8_t ch = vram_[(start + col * 2) & 0x7FFF];
                const uint8_t attr = vram_[(start + col * 2 + 1) & 0x7FFF];
                const Rgb6 fg = dac_.colour(attributes_[attr & 15]);
                const Rgb6 bg = dac_.colour(attributes_[(attr >> 4) & 7]);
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

}  // namespace retrace
