#pragma once
// The emulated PC: video memory and the chip units around it, all driven by one
// virtual clock, reached through a table of I/O ports.
//
//   virtual_time.h  the clock in nanoseconds that only the PC advances
//   dac.h           the palette and its ports (3C6h-3C9h)
//   crtc.h          the CRT controller, the status port (3DAh) and the beam's timing
//   scanout.h       the lines of the picture, composed as the beam draws them
//   keyboard.h      the keyboard controller's port (60h), the BIOS buffer, its translation
//   bios_modes.h    the mode set: default palettes, attribute palettes, registers
//   clock.h         the time of day
//
// Time advances only here: every port access costs cost::portAccessNs, and the few
// routines that take the machine's own time call spend(). As the clock passes the
// start of a scan line, that line is composed from video memory, the DAC and the CRT
// registers as they stand at that moment; state changes only between clock advances,
// so the picture is exactly what the beam would have drawn. When the clock reaches
// the start of a vertical retrace the frame ends and goes to the host.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "pc/crtc.h"
#include "pc/dac.h"
#include "pc/frame_record.h"
#include "pc/keyboard.h"
#include "pc/picture.h"
#include "pc/scan_timing.h"
#include "pc/virtual_time.h"

namespace retrace {

class HostLink;

// A frame's drawing that a screen hands to the PC instead of doing it (Pc::putOff):
// it writes the same bytes of video memory every frame, whatever they held, from
// what the screen kept of that frame, so a later one of the same screen replaces it.
class DeferredDrawing {
  public:
    virtual void draw() = 0;

  protected:
    ~DeferredDrawing() = default;
};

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

class Pc : private FrameListener {
  public:
    static constexpr std::size_t kVideoMemoryBytes = retrace::kVideoMemoryBytes;
    static constexpr std::size_t kTypedKeyCapacity = KeyboardController::kTypedKeyCapacity;
    static constexpr uint8_t kRowOffsetRegister = bios::kRowOffsetRegister;

    // timeOfDayAtStart: seconds since midnight when virtual time 0 begins.
    Pc(HostLink& host, double timeOfDayAtStart);

    // Port I/O, each access one bus cycle of virtual time. The status port, which
    // every busy-wait spins on, takes the short way past the port table.
    uint8_t in(uint16_t portNumber) {
        if (recorder_) [[unlikely]]
            return recordedIn(portNumber);
        if (portNumber == port::inputStatus1) {
            crtc_.catchUp(time_.advance(kPortAccessNs));
            return crtc_.status(time_.nowNs());
        }
        return readPort(portNumber);
    }
    void out(uint16_t portNumber, uint8_t value);
    // Reads the status port until (status & mask) == want, as a busy-wait does: one
    // bus cycle a read, the beam passing its lines as the reads go. The reads that
    // cannot see a change (no edge of the beam falls before them) are taken together,
    // except while the frame record, which counts every read, is kept.
    void pollStatusUntil(uint8_t mask, uint8_t want) {
        for (;;) {
            if (recorder_) [[unlikely]] {
                if (recordedPoll(mask, want)) return;
                continue;
            }
            crtc_.catchUp(time_.advance(kPortAccessNs));
            const uint64_t now = time_.nowNs();
            if ((crtc_.status(now) & mask) == want) return;
            const uint64_t steadyUntil = crtc_.statusSteadyUntil(now, mask);
            if (steadyUntil > now + kPortAccessNs) {
                time_.advance((steadyUntil - now - 1) / kPortAccessNs * kPortAccessNs);
            }
        }
    }

    // The machine's own time for work the demo does between port accesses.
    void spend(uint64_t ns) {
        if (recorder_) [[unlikely]]
            return recordedSpend(ns);
        crtc_.catchUp(time_.advance(ns));
    }

    // How many spend(ns) in a row would pass no line of the beam (none while the frame
    // record, which counts every one, is kept): their time may be taken at once.
    uint64_t spendsBeforeNextLine(uint64_t ns) const {
        if (recorder_) return 0;
        return crtc_.nsBeforeNextLine(time_.nowNs()) / ns;
    }

    // The frame record (frame_record.h), kept from now on while `on`. A host may turn
    // it on and off from inside frameEnded; what was recorded stays readable.
    void recordFrames(bool on);
    bool recordingFrames() const { return recorder_ != nullptr; }
    // The last frame recorded; null when the record was never on.
    const FrameRecord* lastFrameRecord() const {
        return recorderKept_ ? &recorderKept_->lastFrame() : nullptr;
    }

    // Video memory as the CPU sees it. In the 320x200x256 mode byte y*320+x is pixel
    // (x, y); in the 640x480x16 mode one byte per pixel (0..15), 640 a row; in the
    // text mode character and attribute pairs, 160 bytes a row; in BIOS mode 4 the
    // CGA layout (even rows at 0, odd rows at 2000h, 80 bytes a row, 2 bits a pixel).
    // A drawing put off is done first.
    uint8_t* videoMemory() {
        if (deferred_) [[unlikely]]
            drawDeferred();
        return vram_.data();
    }
    const uint8_t* videoMemory() const { return const_cast<Pc*>(this)->videoMemory(); }

    // A frame's drawing put off while nobody looks at the frames (the host says so,
    // and no picture is being composed nor the frame record kept): false when it must
    // be done now, by the caller. One put off is done the moment anything reads or
    // writes video memory, takes the machine's state, composes a picture or keeps the
    // frame record; one of another screen is done first; one of the same screen is
    // replaced. A drawing takes no virtual time, so doing it later moves nothing.
    bool putOff(DeferredDrawing& drawing);
    // Whether putOff would take a drawing now.
    bool mayPutOff() const;
    bool isPutOff(const DeferredDrawing& drawing) const { return deferred_ == &drawing; }
    // Does `drawing` now if it is put off (before its screen's state goes away).
    void settle(DeferredDrawing& drawing) {
        if (deferred_ == &drawing) drawDeferred();
    }

    // The BIOS mode set (bios_modes.h): clears video memory, loads the mode's default
    // DAC, attribute and CRT controller values, and restarts the beam at the top of a
    // picture.
    void setMode(VideoMode mode);
    VideoMode mode() const { return crtc_.mode(); }
    const ScanTiming& timing() const { return crtc_.timing(); }

    // State as the hardware holds it, for sinks, dumps and tests (no bus cycles).
    const DacPalette& dac() const { return dac_.entries(); }
    uint8_t crtcRegister(uint8_t index) const { return crtc_.reg(index); }

    // Keyboard (keyboard.h): the host delivers key events at frame boundaries.
    void keyEvent(uint8_t scanCode) { keyboard_.keyEvent(scanCode); }  // make, or make|80h
    bool typeKey(uint16_t biosKey) { return keyboard_.typeKey(biosKey); }
    std::optional<uint16_t> takeTypedKey() { return keyboard_.takeTypedKey(); }
    bool typedKeyWaiting() const { return keyboard_.typedKeyWaiting(); }
    void clearTypedKeys() { keyboard_.clearTypedKeys(); }
    const KeyboardController& keyboard() const { return keyboard_; }

    // Virtual time since power-on, and the clock.
    uint64_t nowNs() const { return time_.nowNs(); }
    uint64_t framesCompleted() const { return crtc_.framesCompleted(); }
    double timeOfDaySeconds() const { return clock_.timeOfDaySeconds(time_.nowNs()); }
    double timeOfDayAtPowerOn() const { return clock_.timeOfDaySeconds(0); }

    // The line of the frame the beam is on (0 = the first visible line).
    uint16_t beamLine() const { return crtc_.beamLine(); }

    // Reads and writes of ports that no chip here answers: they read FFh, as an
    // empty bus does, and writes go nowhere. Debug builds report each such port once.
    uint64_t unknownPortAccesses() const { return unknownPortAccesses_; }

    // Everything the machine holds at a moment (memory, DAC, keyboard, CRT controller
    // and beam, virtual time, clock), for a run to go on later from exactly there. A
    // restore drops the picture in progress; the next one is composed whole.
    struct State {
        Clock timeOfDay{0};
        VirtualTime virtualTime;
        std::vector<uint8_t> vram;
        Dac dac;
        KeyboardController keyboard;
        CrtController::State crtc;
    };
    State state() const {
        if (deferred_) const_cast<Pc*>(this)->drawDeferred();
        return {clock_, time_, vram_, dac_, keyboard_, crtc_.state()};
    }
    // The same into `into`, whose memory it reuses.
    void saveState(State& into) const {
        if (deferred_) const_cast<Pc*>(this)->drawDeferred();
        into.timeOfDay = clock_;
        into.virtualTime = time_;
        into.vram.assign(vram_.begin(), vram_.end());
        into.dac = dac_;
        into.keyboard = keyboard_;
        into.crtc = crtc_.state();
    }
    void restore(const State& state);

  private:
    static constexpr uint64_t kPortAccessNs = 1000;  // cost::portAccessNs
    struct PortHandler;
    static const PortHandler* handlerFor(uint16_t portNumber);
    uint8_t readPort(uint16_t portNumber);
    void writePort(uint16_t portNumber, uint8_t value);
    void unknownPort(uint16_t portNumber, bool write);
    // The beam's frames (FrameListener), handed to the host with the PC for its input.
    bool wantsPicture(uint64_t frameNumber) override;
    void frameEnded(uint64_t frameNumber, const Picture* picture) override;
    uint8_t recordedIn(uint16_t portNumber);
    bool recordedPoll(uint8_t mask, uint8_t want);
    void recordedOut(uint16_t portNumber, uint8_t value);
    void recordedSpend(uint64_t ns);
    void drawDeferred();

    HostLink& host_;
    Clock clock_;
    VirtualTime time_;
    std::vector<uint8_t> vram_ = std::vector<uint8_t>(kVideoMemoryBytes, 0);
    Dac dac_;
    KeyboardController keyboard_;
    CrtController crtc_{vram_, dac_, *this};
    uint64_t unknownPortAccesses_ = 0;
    std::vector<uint16_t> unknownPortsReported_;
    // recorder_ is recorderKept_ while the record is on, null while it is off.
    std::unique_ptr<FrameRecorder> recorderKept_;
    FrameRecorder* recorder_ = nullptr;
    DeferredDrawing* deferred_ = nullptr;
};

}  // namespace retrace
