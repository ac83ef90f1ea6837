#pragma once
// The host side of a run: it receives every finished frame from the PC, hands it to
// the sinks that want it (window, dumps, video, checksums, progress), feeds the
// scripted keys in at frame boundaries, writes the trace and ends the run when asked.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/host_link.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/output_file.h"

namespace retrace::host {

// Something that wants finished frames. Called in the order the sinks were added.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual bool wantsPicture(uint64_t frameNumber) const = 0;
    // `picture` is null when no sink wanted this frame's pixels.
    virtual void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) = 0;
    virtual void screenEntered(std::string_view name, uint64_t frame) {}
    virtual void screenLeft(std::string_view name, uint64_t frame) {}
    // The run is over (normally or not): flush and close.
    virtual void finish(uint64_t framesCompleted) {}
    // True once the sink's output could not be written in full; it has said so on
    // standard error, and the program ends with kOutputFailedStatus.
    bool outputFailed() const { return outputFailed_; }

  protected:
    void setOutputFailed() { outputFailed_ = true; }

  private:
    bool outputFailed_ = false;
};

// Set from a signal handler; the session ends the run at the next frame boundary.
extern volatile std::sig_atomic_t interruptSignal;

// SIGINT, SIGTERM and SIGHUP: before the run they end the program at once (whatever
// it waits for); once it runs, the first ends it cleanly at the next frame boundary
// (whole frames, the trace's end line) and a second one at once.
void handleEndingSignals();
void setRunInProgress(bool inProgress);

class Session : public HostLink {
  public:
    Session(const Options& options, std::vector<ScriptedEvent> script);
    ~Session() override;

    void addSink(std::unique_ptr<FrameSink> sink) { sinks_.push_back(std::move(sink)); }
    // The PC the session serves; keys due at the start of frame 1 go in now.
    void attach(Pc& pc);
    // False, with a message, when the trace file cannot be opened.
    bool openTrace(std::string& error);
    // The trace's end line, and the trace closed. False when the trace failed, now or
    // before (it has said so).
    bool writeEnd(uint64_t frame, int status);
    // False when an output of a sink failed (each has said so).
    bool finishSinks(uint64_t framesCompleted);
    // A sink found the run itself wrong (it has said why on standard error): the
    // program ends with status 2 whatever the demo did.
    void failRun() { runFailed_ = true; }
    bool runFailed() const { return runFailed_; }
    const std::string& currentScreen() const { return currentScreen_; }
    // How often the screen has been entered so far (during screenEntered: with this
    // enter counted), for the sinks that name a screen's n-th run.
    int enterCount(std::string_view name) const;

    bool wantsPicture(uint64_t frameNumber) override;
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    void screenEntered(std::string_view name, uint64_t frame, uint32_t rng, int skip) override;
    void screenLeft(std::string_view name, uint64_t frame, int skip) override;

  private:
    struct PendingKey {
        uint64_t frame;  // the key changes at the start of this frame
        bool down;
        ScriptKey key;
    };
    void schedule(const ScriptedEvent& ev, uint64_t downFrame);
    // Ends the run (kOutputFailedStatus) when the trace cannot be written.
    void traceLine(const std::string& json);
    void deliverKeysDueBy(uint64_t frame);

    const Options& options_;
    std::vector<ScriptedEvent> relative_;  // screen-relative events not yet placed
    std::vector<PendingKey> pending_;
    std::vector<std::pair<std::string, int>> enterCounts_;
    std::vector<std::unique_ptr<FrameSink>> sinks_;
    LineOutput trace_{"--trace"};
    std::string currentScreen_;
    Pc* pc_ = nullptr;
    bool runFailed_ = false;
};

}  // namespace retrace::host
