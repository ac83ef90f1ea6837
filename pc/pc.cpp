// The emulated PC: the mode set, and the port table that puts each I/O port in front
// of the chip unit that answers it.
#include "pc/pc.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "pc/bios_modes.h"
#include "pc/costs.h"
#include "pc/host_link.h"
#include "support/fatal.h"

namespace retrace {

static_assert(cost::portAccessNs == 1000, "the status port's short way assumes the same cost");

// One I/O port: what a read returns and what a write does; null where the chip has
// nothing on that side of the port.
struct Pc::PortHandler {
    uint16_t port;
    uint8_t (*read)(Pc&);
    void (*write)(Pc&, uint8_t);
};

const Pc::PortHandler* Pc::handlerFor(uint16_t portNumber) {
    static const PortHandler table[] = {
        {port::keyboardData, [](Pc& pc) { return pc.keyboard_.dataPort(); }, nullptr},
        {port::dacPixelMask, [](Pc&) { return Dac::kPixelMask; },
         [](Pc&, uint8_t) {}},  // fixed at FFh: writes change nothing
        {port::dacReadIndex, [](Pc& pc) { return pc.dac_.state(); },
         [](Pc& pc, uint8_t v) { pc.dac_.setReadIndex(v); }},
        {port::dacWriteIndex, [](Pc& pc) { return pc.dac_.writeIndex(); },
         [](Pc& pc, uint8_t v) { pc.dac_.setWriteIndex(v); }},
        {port::dacData, [](Pc& pc) { return pc.dac_.readData(); },
         [](Pc& pc, uint8_t v) { pc.dac_.writeData(v); }},
        {port::crtcIndex, [](Pc& pc) { return pc.crtc_.index(); },
         [](Pc& pc, uint8_t v) { pc.crtc_.setIndex(v); }},
        {port::crtcData, [](Pc& pc) { return pc.crtc_.data(); },
         [](Pc& pc, uint8_t v) { pc.crtc_.setData(v); }},
        {port::inputStatus1, [](Pc& pc) { return pc.crtc_.status(pc.time_.nowNs()); }, nullptr},
    };
    for (const PortHandler& h : table) {
        if (h.port == portNumber) return &h;
    }
    return nullptr;
}

Pc::Pc(HostLink& host, double timeOfDayAtStart) : host_(host), clock_(timeOfDayAtStart) {
    setMode(VideoMode::Text80x25);
}

bool Pc::wantsPicture(uint64_t frameNumber) {
    const bool wanted = host_.wantsPicture(frameNumber);
    if (wanted && deferred_) drawDeferred();  // the lines are composed from memory
    return wanted;
}

bool Pc::mayPutOff() const {
    return !recorder_ && !crtc_.composing() && host_.drawingMayWait();
}

bool Pc::putOff(DeferredDrawing& drawing) {
    if (!mayPutOff()) return false;
    if (deferred_ && deferred_ != &drawing) drawDeferred();
    deferred_ = &drawing;
    return true;
}

void Pc::drawDeferred() {
    DeferredDrawing* drawing = std::exchange(deferred_, nullptr);
    drawing->draw();
    crtc_.videoMemoryChanged();
}

void Pc::frameEnded(uint64_t frameNumber, const Picture* picture) {
    host_.frameEnded(frameNumber, picture, *this);
}

void Pc::restore(const State& state) {
    deferred_ = nullptr;  // of the run left: memory is put back whole
    clock_ = state.timeOfDay;
    time_ = state.virtualTime;
    vram_ = state.vram;
    dac_ = state.dac;
    keyboard_ = state.keyboard;
    crtc_.restore(state.crtc);
    // The record goes on from the moment put back, as if begun there.
    if (recorder_)
        recorder_->restart(vram_.data(), crtc_.timing(), crtc_.mode(), crtc_.beamLine(),
                           time_.nowNs());
}

void Pc::setMode(VideoMode mode) {
    if (deferred_) drawDeferred();
    bios::clearVideoMemory(mode, vram_);
    dac_.load(bios::defaultPalette(mode));
    crtc_.setMode(mode, bios::attributePalette(mode), time_.nowNs());
    if (recorder_) recorder_->modeSet(crtc_.timing(), mode, crtc_.beamLine(), time_.nowNs());
}

// The lines the beam passes during an access still show the state before it.
uint8_t Pc::readPort(uint16_t portNumber) {
    crtc_.catchUp(time_.advance(cost::portAccessNs));
    const PortHandler* h = handlerFor(portNumber);
    if (h && h->read) return h->read(*this);
    unknownPort(portNumber, false);
    return 0xFF;
}

void Pc::out(uint16_t portNumber, uint8_t value) {
    if (recorder_) [[unlikely]]
        return recordedOut(portNumber, value);
    writePort(portNumber, value);
}

void Pc::writePort(uint16_t portNumber, uint8_t value) {
    crtc_.catchUp(time_.advance(cost::portAccessNs));
    const PortHandler* h = handlerFor(portNumber);
    if (h && h->write) {
        h->write(*this, value);
    } else {
        unknownPort(portNumber, true);
    }
}

// The same accesses while the frame record is on. The host may turn the record off
// during one (in frameEnded), so each keeps the recorder it began with.
void Pc::recordFrames(bool on) {
    if (!on) {
        recorder_ = nullptr;
        crtc_.setLineObserver(nullptr);
        return;
    }
    if (recorder_) return;
    if (deferred_) drawDeferred();  // the record reads memory from here on
    if (recorderKept_) {
        recorderKept_->restart(vram_.data(), crtc_.timing(), crtc_.mode(), crtc_.beamLine(),
                               time_.nowNs());
    } else {
        recorderKept_ = std::make_unique<FrameRecorder>(vram_.data(), crtc_.timing(), crtc_.mode(),
                                                        crtc_.beamLine(), time_.nowNs());
    }
    recorder_ = recorderKept_.get();
    crtc_.setLineObserver(recorder_);
}

uint8_t Pc::recordedIn(uint16_t portNumber) {
    FrameRecorder* r = recorder_;
    if (portNumber == port::inputStatus1) {
        r->starts(FrameRecorder::Access::StatusRead);
        crtc_.catchUp(time_.advance(kPortAccessNs));
        const uint8_t v = crtc_.status(time_.nowNs());
        r->ends(time_.nowNs(), v);
        return v;
    }
    r->starts(FrameRecorder::Access::Read);
    const uint8_t v = readPort(portNumber);
    r->ends(time_.nowNs());
    return v;
}

// One poll of a busy-wait while the frame record is kept, and the polls after it that
// cannot see either bit change, taken together as pollStatusUntil takes them: the record
// counts them on the line where they end, and every nanosecond on its own line.
bool Pc::recordedPoll(uint8_t mask, uint8_t want) {
    FrameRecorder* r = recorder_;
    r->starts(FrameRecorder::Access::StatusRead);
    crtc_.catchUp(time_.advance(kPortAccessNs));
    const uint64_t now = time_.nowNs();
    const uint8_t v = crtc_.status(now);
    const bool ends = (v & mask) == want;
    r->ends(now, v, ends ? FrameRecorder::Poll::WaitEnds : FrameRecorder::Poll::WaitGoesOn);
    if (ends) return true;
    // Steady in both bits, so that the record sees every change the program could.
    const uint64_t steadyUntil =
        crtc_.statusSteadyUntil(now, mask | status::displayDisabled | status::verticalRetrace);
    if (steadyUntil > now + kPortAccessNs) {
        const uint64_t reads = (steadyUntil - now - 1) / kPortAccessNs;
        r->starts(FrameRecorder::Access::StatusRead);
        crtc_.catchUp(time_.advance(reads * kPortAccessNs));
        r->steadyPolls(time_.nowNs(), static_cast<uint32_t>(reads));
    }
    return false;
}

void Pc::recordedOut(uint16_t portNumber, uint8_t value) {
    FrameRecorder* r = recorder_;
    const bool dac = portNumber >= port::dacPixelMask && portNumber <= port::dacData;
    r->starts(dac ? FrameRecorder::Access::DacWrite : FrameRecorder::Access::Write);
    const uint64_t changes = dac_.changes();
    writePort(portNumber, value);
    r->ends(time_.nowNs());
    if (dac_.changes() != changes) {
        const auto entry = static_cast<uint8_t>(dac_.writeIndex() - 1);
        r->dacEntryChanged(entry, dac_.colour(entry));
    }
}

void Pc::recordedSpend(uint64_t ns) {
    FrameRecorder* r = recorder_;
    r->starts(FrameRecorder::Access::OwnTime);
    crtc_.catchUp(time_.advance(ns));
    r->ends(time_.nowNs());
}

void Pc::unknownPort(uint16_t portNumber, bool write) {
    ++unknownPortAccesses_;
#ifndef NDEBUG
    if (std::find(unknownPortsReported_.begin(), unknownPortsReported_.end(), portNumber) ==
        unknownPortsReported_.end()) {
        unknownPortsReported_.push_back(portNumber);
        char note[64];
        std::snprintf(note, sizeof note, "%s of port %03Xh, which nothing here answers",
                      write ? "write" : "read", portNumber);
        developerNote(note);
    }
#else
    (void)write;
#endif
}

}  // namespace retrace
