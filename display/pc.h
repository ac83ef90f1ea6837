#pragma once
// The emulated PC: video memory, the DAC, the input status port, the CRT controller,
// the keyboard and the clock, all driven by one virtual clock.
//
// Time advances only here: every port access costs cost::portAccessNs, and the few
// routines that take the machine's own time call spend(). As the clock passes the
// start of a scan line, that line is composed from video memory, the DAC and the CRT
// registers as they stand at that moment; state changes only between clock advances,
// so the picture is exactly what the beam would have drawn. When the clock reaches
// the start of a vertical retrace the frame ends and goes to the host.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "display/picture.h"
#include "display/scan_timing.h"

namespace retrace {

class HostLink;

namespace port {
constexpr uint16_t keyboardData = 0x60;
constexpr uint16_t dacPixelMask = 0x3C6;
constexpr uint16_t dacReadIndex = 0x3C7;  // write: read index; read: DAC state
constexpr uint16_t dacWriteIndex = 0x3C8;
constexpr uint16_t dacData = 0x3C9;
constexpr uint16_t crtcIndex = 0x3D4;
constexpr uint16_t crtcData = 0x3D5;
constexpr uint16_t inputStatus1 = 0x3DA;
}  // namespace port

namespace status {
constexpr uint8_t displayDisabled = 0x01;  // bit 0: not drawing visible pixels
constexpr uint8_t verticalRetrace = 0x08;  // bit 3
}  // namespace status

struct DacEntry {
    uint8_t red = 0, green = 0, blue = 0;
};

class Pc {
  public:
    static constexpr std::size_t kVideoMemoryBytes = 512 * 1024;
    static constexpr std::size_t kTypedKeyCapacity = 15;
    static constexpr uint8_t kRowOffsetRegister = 0x13;

    // timeOfDayAtStart: seconds since midnight when virtual time 0 begins.
    Pc(HostLink& host, double timeOfDayAtStart);

    // Port I/O, each access one bus cycle of virtual time. The status port, which
    // every busy-wait spins on, takes the short way.
    uint8_t in(uint16_t portNumber) {
        if (portNumber == port::inputStatus1) {
            nowNs_ += kPortAccessNs;
            if (nowNs_ >= nextLineStartNs_) passLines();
            return statusValue();
        }
        return inOther(portNumber);
    }
    void out(uint16_t portNumber, uint8_t value);

    // The machine's own time for work the demo does between port accesses.
    void spend(uint64_t ns);

    // Video memory as the CPU sees it. In the 320x200x256 mode byte y*320+x is pixel
    // (x, y); in the 640x480x16 mode one byte per pixel (0..15), 640 a row; in the
    // text mode character and attribute pairs, 160 bytes a row; in BIOS mode 4 the
    // CGA layout (even rows at 0, odd rows at 2000h, 80 bytes a row, 2 bits a pixel).
    uint8_t* videoMemory() { return vram_.data(); }
    const uint8_t* videoMemory() const { return vram_.data(); }

    // The BIOS mode set: clears video memory, loads the mode's default DAC, attribute
    // and CRT controller values, and restarts the beam at the top of a picture.
    void setMode(VideoMode mode);
    VideoMode mode() const { return mode_; }
    const ScanTiming& timing() const { return *timing_; }

    // State as the hardware holds it, for sinks, dumps and tests (no bus cycles).
    const std::array<DacEntry, 256>& dac() const { return dac_; }
    uint8_t crtcRegister(uint8_t index) const { return crtc_[index]; }

    // Keyboard: the host delivers key events at frame boundaries.
    void keyEvent(uint8_t scanCode) { keyboardPort_ = scanCode; }  // make, or make|80h
    // A typed key as the BIOS keeps it: scan code in the high byte, character in the
    // low byte (0 for extended keys). False when the buffer is full (the BIOS beeps).
    bool typeKey(uint16_t biosKey);
    std::optional<uint16_t> takeTypedKey();
    bool typedKeyWaiting() const { return !typedKeys_.empty(); }
    void clearTypedKeys() { typedKeys_.clear(); }

    // Virtual time since power-on, and the clock.
    uint64_t nowNs() const { return nowNs_; }
    uint64_t framesCompleted() const { return framesCompleted_; }
    double timeOfDaySeconds() const;

    // The line of the frame the beam is on (0 = the first visible line).
    uint16_t beamLine() const { return beamLine_; }

    HostLink& host() { return host_; }

  private:
    static constexpr uint64_t kPortAccessNs = 1000;  // cost::portAccessNs
    uint8_t inOther(uint16_t portNumber);
    void advance(uint64_t ns) {
        nowNs_ += ns;
        if (nowNs_ >= nextLineStartNs_) passLines();
    }
    void passLines();
    void enterLine();  // the beam reaches the start of beamLine_
    void startPicture();
    void composeLine(int pictureRow, int visibleLine);
    void composeVisible(Rgb6* out, int visibleLine);
    Rgb6 dacColour(uint8_t index) const {
        const DacEntry& e = dac_[index];
        return packRgb6(e.red, e.green, e.blue);
    }
    uint8_t statusValue() const {
        uint8_t v = 0;
        if (beamLine_ >= timing_->visibleLines || nowNs_ - lineStartNs_ >= visibleEndNs_) {
            v |= status::displayDisabled;
        }
        if (static_cast<uint16_t>(beamLine_ - timing_->retraceStartLine) < timing_->retraceLines) {
            v |= status::verticalRetrace;
        }
        return v;
    }
    void loadDefaultDac();
    uint64_t lineStartTime(uint64_t serial) const;

    HostLink& host_;
    double timeOfDayAtStart_ = 0;

    VideoMode mode_ = VideoMode::Text80x25;
    const ScanTiming* timing_ = nullptr;
    std::vector<uint8_t> vram_ = std::vector<uint8_t>(kVideoMemoryBytes, 0);

    std::array<DacEntry, 256> dac_{};
    uint8_t dacWriteIndex_ = 0;
    uint8_t dacReadIndex_ = 0;
    uint8_t dacWriteComponent_ = 0;  // 0 red, 1 green, 2 blue
    uint8_t dacReadComponent_ = 0;
    std::array<uint8_t, 3> dacLatch_{};
    bool dacLastWasRead_ = false;

    std::array<uint8_t, 256> crtc_{};
    uint8_t crtcIndex_ = 0;
    std::array<uint8_t, 16> attribute_{};
    uint8_t overscanColour_ = 0;

    uint8_t keyboardPort_ = 0;
    std::deque<uint16_t> typedKeys_;

    // Beam: the mode's timing started at epochNs_; lineSerial_ counts the lines since.
    uint64_t nowNs_ = 0;
    uint64_t epochNs_ = 0;
    uint64_t lineNsNumerator_ = 1;
    uint64_t lineNsDenominator_ = 1;
    uint64_t lineSerial_ = 0;
    uint64_t lineStartNs_ = 0;
    uint64_t nextLineStartNs_ = 0;
    uint64_t visibleEndNs_ = 0;  // offset within a line at which display enable ends
    uint16_t beamLine_ = 0;
    uint64_t framesCompleted_ = 0;

    bool composing_ = false;
    Picture picture_;
};

}  // namespace retrace
