#pragma once
// The host side of a run: it receives every finished frame from the PC, hands it to
// the sinks that want it (window, dumps, video, checksums, progress), feeds the
// scripted keys in at frame boundaries, writes the trace and ends the run when asked.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_state.h"
#include "host/controls.h"
#include "host/image_io.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/seek.h"
#include "host/xray_view.h"
#include "pc/host_link.h"
#include "state/screen_observer.h"

namespace retrace {
struct Demo;
class DisplayServices;
}  // namespace retrace

namespace retrace::host {

class Session;

// Something that wants finished frames: the session hands each one on to its sinks,
// in the order they were added, as the PC hands it to the session (HostLink; the
// picture is null when no sink wanted the frame's pixels). It tells them, too, of the
// screens entered and left.
class FrameSink : public HostLink {
  public:
    virtual void screenEntered(std::string_view name, uint64_t frame) {}
    virtual void screenLeft(std::string_view name, uint64_t frame) {}
    // The run is over (normally or not): flush and close.
    virtual void finish(uint64_t framesCompleted) {}
    // The session the sink was added to, for a sink that asks things of the run.
    virtual void joined(Session& session) {}
    // True once the sink's output could not be written in full; it has said so on
    // standard error, and the program ends with kOutputFailedStatus.
    bool outputFailed() const { return outputFailed_; }

  protected:
    void setOutputFailed() { outputFailed_ = true; }

  private:
    bool outputFailed_ = false;
};

// Thrown at a frame boundary to play the sequence again from a screen (the n-th entry
// of that name), on the same PC, as --from (or, in a run of one screen, --screen)
// would: the window's keys for the next screen and for a restart of this one.
struct JumpRequest {
    std::string screen;
    int occurrence = 1;
};

// The keys a run that nobody watches types by itself, to get past the screens that wait
// for keys: the any-key screen, and the hidden part's first two phases, 3 seconds each.
// On the way to a moment a run is watched by nobody either: there, each screen of these
// that the key script types nothing in gets its key.
constexpr const char* kUnattendedKeys =
    "runAnyKeyScreen+210:space,runHiddenPart+210:space,runHiddenPart+420:space";

// Thrown to take the run up again from a state the session kept (Session::resumePoint),
// on the way to the moment of a seek under way.
struct SeekRequest {};

class AheadRun;

// How a run of the demo under a session goes (playSession): what it is told at every
// point where it could be taken up again, and what the host does around each pass.
struct PlayHooks {
    std::function<void(Demo&, std::size_t entry, bool inScreen)> checkpoint;
    // Each pass of the demo on its fresh services, before it runs (a jump or a seek
    // starts a new pass).
    std::function<void(DisplayServices&)> eachPass;
    // A fatal error of the demo ended the run (status 1); the services are still up.
    std::function<void(DisplayServices&, const std::string&)> fatal;
    // Where the first pass goes on from (Session::resumePoint); null: the program's start.
    const RunState* resume = nullptr;
};

// Plays the demo on `pc` for `session` until it ends: a seek takes the run up again
// from a state kept on the way (or from the start) and plays on, unseen, to its moment;
// a jump (the next screen and the restart in a run of one screen) plays the sequence
// again from the screen on the same PC, with the demo's state afresh, as --screen
// would. The exit status: 0 at the end, a quit's own, 1 after a fatal error.
int playSession(Session& session, Pc& pc, const std::filesystem::path& dataDir,
                const Options& options, const PlayHooks& hooks);

// Set from a signal handler; the session ends the run at the next frame boundary.
extern volatile std::sig_atomic_t interruptSignal;

// SIGINT, SIGTERM and SIGHUP: before the run they end the program at once (whatever
// it waits for); once it runs, the first ends it cleanly at the next frame boundary
// (whole frames, the trace's end line) and a second one at once.
void handleEndingSignals();
void setRunInProgress(bool inProgress);

class Session : public HostLink, public RunRequests, public ScreenObserver {
  public:
    Session(const Options& options, std::vector<ScriptedEvent> script);
    ~Session() override;

    void addSink(std::unique_ptr<FrameSink> sink) {
        sink->joined(*this);
        sinks_.push_back(std::move(sink));
    }
    // The PC the session serves; keys due at the start of frame 1 go in now.
    void attach(Pc& pc);
    // False, with a message, when the trace file cannot be opened.
    bool openTrace(std::string& error);
    // The trace's end line, and the trace closed. False when the trace failed, now or
    // before (it has said so).
    bool writeEnd(uint64_t frame, int status);
    // False when an output of a sink failed (each has said so). A key of the user's
    // script that the run never reached fails the run, with a message.
    bool finishSinks(uint64_t framesCompleted);
    // A sink found the run itself wrong (it has said why on standard error): the
    // program ends with status 2 whatever the demo did.
    void failRun() { runFailed_ = true; }
    bool runFailed() const { return runFailed_; }
    const std::string& currentScreen() const override { return currentScreen_; }

    // What a watched host may ask, acted on at the end of the frame in progress, after
    // every sink has seen it: the next screen of the sequence (the end after the last
    // one), the current screen from its start, a recording started or stopped.
    void requestNextScreen() override { request_ = Request::NextScreen; }
    void requestRestart() override { request_ = Request::Restart; }
    // As SIGINT: the run ends at the end of this frame, status 130.
    void requestInterrupt() override { interruptSignal = SIGINT; }
    void requestSeek(const SeekMoment& moment) override { seekTo(moment); }
    const SeekMoment* pendingSeek() const override { return seekAsked_ ? &*seekAsked_ : nullptr; }
    // Where the screens start: from where the run has been, and beyond it, from the
    // running times of a run with the replay's clock.
    RunTimeline timeline() const override;
    bool seekAsked() const { return seekAsked_.has_value(); }
    // The key script of a link that reopens the run at frame `moment` (its picture, and
    // the run playing on from there): every key that went down at or before the moment
    // on the course the run now takes, the script's, the viewer's and those a seek typed,
    // each timed from the screen it went down in; none typed on a course a seek left
    // behind, none after the moment. A typed key that no script names goes in as a space,
    // which the demo takes alike (only the 3D show tells one key from another, and
    // only "x", which has its name). A screen that waits for a key and is still waiting
    // at the moment, past the time at which a seek types its key for it, gets its key
    // just after the moment instead: a script that names the screen keeps the seek to
    // the moment from typing one on the way. Empty when no key went down.
    std::string linkKeys(uint64_t moment) const;
    // A recording started or stopped at once, paused too: two presses before the next
    // frame are a recording started and stopped, as the viewer saw them.
    void requestRecording() { toggleRecording(); }
    // The file being recorded to; empty when none is.
    const std::string& recordingPath() const { return recordingPath_; }
    // A jump happened: the run starts again at `entry` of the sequence (the trace says
    // so); the screen entered next is that entry.
    void jumped(const JumpRequest& jump);
    // How often the screen has been entered so far (during screenEntered: with this
    // enter counted), for the sinks that name a screen's n-th run.
    int enterCount(std::string_view name) const;

    // Seeking (host/seek.h). A seek plays the run unseen, unpaced and untraced up to
    // its moment: the sinks see the frames from there on, the trace says "seek".
    // seekTo asks for one at the end of the frame in progress; startAt, before the run
    // (--at).
    void seekTo(const SeekMoment& moment) { seekAsked_ = moment; }
    void startAt(const SeekMoment& moment);
    bool seeking() const { return seek_.has_value(); }
    // A seek that a viewer asked for (not --at), which may run to the program's end.
    bool seekingForViewer() const { return seek_ && seek_->byViewer; }
    // Where the run goes on from for the seek under way: a kept state, or null for
    // the program's start (the PC is put back as it was at power-on); the session's
    // own progress is put back as it was there.
    const RunState* resumePoint(Pc& pc);
    // Told by the driver where the run can be taken up again (SequenceOptions).
    void checkpoint(Demo& demo, std::size_t entry, bool inScreen);
    // The run ended during a seek: the message with the moments there are.
    std::string seekNotReached() const;
    // A run ahead on a thread of its own (AheadRun): once it is done, its states and
    // places are taken over at a frame boundary, as far as this run's course is the
    // same (from here on: the run ahead plays on from where this run is, or from its
    // start). Not owned; null for none.
    void watchAhead(AheadRun* ahead) {
        ahead_ = ahead;
        if (ahead) divergedAt_ = UINT64_MAX;
    }
    // Told at a screen's start once the run's course has left the one played ahead (a
    // key the viewer typed), so that the host starts a run ahead again from there
    // (AheadRun from this session) and watches it; empty: nothing is told.
    void onLeftTheRunAhead(std::function<void(Session&)> tell) { leftAhead_ = std::move(tell); }
    // The frames the run has kept states for, and what they hold in memory.
    std::size_t keptStates() const { return kept_.size(); }
    std::size_t keptBytes() const;
    // The x-ray view (--xray, or a watched host's key): while it is on, the PC keeps its
    // frame record, and the sinks that make pictures show `explained` ones.
    void setXray(bool on) override;
    bool xray() const override { return xray_; }
    // The demo whose screens the view's gauges read; null between runs.
    void watchDemo(const Demo* demo) { demo_ = demo; }
    // `picture` of frame `frameNumber` with the x-ray panel beside it while the view is
    // on; as it is otherwise.
    RgbImage explained(RgbImage picture, uint64_t frameNumber) const;
    // What the view shows of frame `frameNumber`, kept for a host that draws it later;
    // false while the view is off.
    bool xrayShot(uint64_t frameNumber, XrayShot& shot) const;
    XrayFrame xrayFrame(uint64_t frameNumber) const;

    bool wantsPicture(uint64_t frameNumber) override;
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    // Nobody sees the frames on the way to a moment, nor those of a run played ahead
    // (unless the x-ray view, which reads the screens' own state, is on). What a sink
    // takes of a frame it takes from video memory or the picture, which do a drawing
    // put off first, so this is a matter of speed alone; a run played through draws
    // every frame as it goes, so its figures are those of the frames' work.
    bool drawingMayWait() override { return !xray_ && (seek_.has_value() || stop_ != nullptr); }
    void screenEntered(std::string_view name, uint64_t frame, uint32_t rng, int skip) override;
    void screenLeft(std::string_view name, uint64_t frame, int skip) override;

  private:
    struct PendingKey {
        uint64_t frame;  // the key changes at the start of this frame
        bool down;
        ScriptKey key;
        bool whileSeeking = false;  // typed only on the way to a moment
        std::string text;           // of a key's going down: its event in the script
        uint64_t since = 0;         // (seeking) unless a key was typed since this frame
        int seekKey = -1;           // which of seekKeys_, for which enter of its screen
    };
    // What the run's keyboard got at a frame boundary beyond the key script: the keys a
    // viewer typed (from the host's controls), and those a seek typed for a screen that
    // waits for them. A seek that goes back over them gives them again; one to a
    // moment before them forgets them.
    struct Input {
        uint64_t frame = 0;
        std::optional<uint8_t> port;  // the keyboard port's new value
        std::vector<uint16_t> typed;  // the words added to the typed-key buffer
        int seekKey = -1;             // typed by a seek (PendingKey::seekKey), else a viewer's
    };
    // The keyboard now against `before`: what changed is kept as an input at `frame`.
    // `asAhead`: a key a seek typed when a run nobody watches types it, as the run
    // played ahead does: the course is still the one played ahead.
    void noteInput(uint64_t frame, const KeyboardController& before, int seekKey = -1,
                   bool asAhead = false);
    // The states kept and the places passed at `frame` or later belong to another course
    // of the run than the one it now takes.
    void forgetFrom(uint64_t frame, bool diverges = true);
    bool typedSince(uint64_t frame) const;
    void schedule(const ScriptedEvent& ev, uint64_t downFrame, bool whileSeeking = false);
    // Ends the run (kOutputFailedStatus) when the trace cannot be written.
    void traceLine(const std::string& json);
    void deliverKeysDueBy(uint64_t frame);
    void reportUnreachedKeys(uint64_t framesCompleted);
    void toggleRecording();
    // The entry of the sequence (host/screen_names.h) the current screen is; none in
    // the hidden part or before the first screen.
    std::optional<std::size_t> currentEntry() const { return currentEntry_; }
    [[noreturn]] void jumpTo(std::size_t entry);

    enum class Request { None, NextScreen, Restart };

    // What the session carries that a run taken up again must find as it was.
    struct Progress {
        std::vector<ScriptedEvent> relative;
        std::vector<PendingKey> pending;
        std::vector<std::pair<std::string, int>> enterCounts;
        std::string currentScreen;
        std::optional<std::size_t> currentEntry;
        std::size_t entryCursor = 0;
    };
    Progress progress() const;
    void restore(const Progress& progress);
    struct Kept {
        RunState state;
        Progress progress;
    };
    // States given up (a key of the viewer's took the run elsewhere, a jump), kept to be
    // filled again: the run soon keeps as many again (a run ahead plays the rest of it
    // again), and what they take stays what the states of the whole run take, rather
    // than coming and going with the viewer's keys. At most as many as the session that
    // made it has given up of the most it kept at once: one kept both by a run ahead and
    // by the session is given back. Shared by a session and its runs ahead, on their
    // threads.
    class KeptPool {
      public:
        std::unique_ptr<Kept> take();
        void give(std::vector<std::unique_ptr<Kept>> kept);
        void setRoom(std::size_t room);

      private:
        std::mutex mutex_;
        std::vector<std::unique_ptr<Kept>> spare_;
        std::size_t room_ = 0;
    };
    std::shared_ptr<KeptPool> pool_ = std::make_shared<KeptPool>();
    bool ownsPool_ = true;      // false for a run ahead's
    std::size_t mostKept_ = 0;  // the most states kept at once
    // The kept states that `drop` says are given up, into the pool.
    template <typename Drop>
    void giveUpKept(Drop drop);
    void keptChanged();
    struct Seek {
        SeekMoment moment;
        uint64_t fromFrame = 0;
        std::optional<uint64_t> frame;  // the moment's frame, once known
        bool byViewer = false;          // a live host's: past the end is the end
    };
    // The seek's frame is known: go on to it, or (when its picture is already under
    // way) take the run up again from earlier.
    void placeSeek(uint64_t frame, uint64_t framesCompleted);
    void seekReached(uint64_t frame);
    // Where the run has been: each screen's enters and leaves, and the end.
    struct Passed {
        std::string screen;
        int occurrence = 1;
        uint64_t frame = 0;
        bool leave = false;
    };
    void passed(std::string_view screen, int occurrence, uint64_t frame, bool leave);

    const Options& options_;
    std::vector<ScriptedEvent> script_;    // the run's key script, as given
    std::vector<ScriptedEvent> relative_;  // screen-relative events not yet placed
    std::vector<ScriptedEvent> seekKeys_;  // what a seek types (kUnattendedKeys)
    std::vector<PendingKey> pending_;
    // The keys of the script that went down at least once (by their text): a seek back
    // over one puts it back in pending_, and a run that ends before it comes again has
    // still reached it.
    std::set<std::string> reachedKeys_;
    std::vector<std::pair<std::string, int>> enterCounts_;
    std::vector<std::unique_ptr<FrameSink>> sinks_;
    LineOutput trace_{"--trace"};
    std::string currentScreen_;
    Pc* pc_ = nullptr;
    bool runFailed_ = false;
    Request request_ = Request::None;
    FrameSink* recording_ = nullptr;  // owned by sinks_
    // While the sinks are handed a frame: one taken out meanwhile (a recording stopped by
    // a key the window handles) leaves a gap, removed after the loop; one added is
    // handed the frame too.
    bool handingFrame_ = false;
    void handFrame(uint64_t frameNumber, const Picture* picture, Pc& pc);
    std::string recordingPath_;
    // Recordings stopped, each closed on a thread of its own (the encoder finishing its
    // file takes a tenth of a second or more, which the window would wait for), all
    // waited for at the run's end.
    struct Closing {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Closing> closing_;
    void closeAside(std::unique_ptr<FrameSink> sink, uint64_t framesCompleted);
    // The closing threads that are done (or, with `all`, every one, waiting) joined.
    void joinClosings(bool all);
    std::optional<std::size_t> currentEntry_;
    std::size_t entryCursor_ = 0;  // where the search for the next entry starts

    void adopt(Session& ahead);
    friend class AheadRun;

    std::optional<Seek> seek_;
    AheadRun* ahead_ = nullptr;
    const std::atomic<bool>* stop_ = nullptr;  // a run ahead's: set, it ends at the next frame
    std::function<void()> tick_;               // a run ahead's, at each frame boundary
    std::function<void(Session&)> leftAhead_;
    std::unique_ptr<Kept> aheadFrom_;  // where a run ahead started again goes on from
    // A run ahead that is done: its states and places taken over (adopt).
    void takeAhead();
    // The first frame from which the run's course has differed from one played through
    // with its key script alone: states kept ahead are this run's only before it.
    uint64_t divergedAt_ = UINT64_MAX;
    std::optional<uint64_t> knownEnd_;  // the last frame of the run, once a run ahead found it
    std::optional<SeekMoment> seekAsked_;
    std::optional<Pc::State> powerOn_;
    Progress powerOnProgress_;
    std::vector<std::unique_ptr<Kept>> kept_;  // by frame
    std::vector<Input> inputs_;                // by frame
    // The furthest frame of the course the run has taken while watched: the keys a
    // seek types for the screens that wait for them come after it.
    uint64_t frontier_ = 0;
    // The frames at which a seek would type a key for a screen that waits, which the
    // watched run passes without: the course differs from there.
    std::vector<std::pair<uint64_t, uint64_t>> passedWaits_;  // (frame, the screen's enter)
    std::vector<Passed> passed_;
    uint64_t composedForTime_ = 0;  // the last frame composed for a seek to a time
    // The longest frame of any mode, 525 lines at 59.94 a second, and a little more.
    static constexpr uint64_t kFrameNsAtMost = 17'000'000;
    uint64_t furthestFrame_ = 0;  // the furthest frame the run has reached
    uint64_t furthestNs_ = 0;
    bool xray_ = false;
    const Demo* demo_ = nullptr;
    uint64_t screenEnteredAt_ = 0;  // frames completed when the current screen was entered
};

// The whole run, played unseen and unpaced as a seek plays it (the clock and the key
// script of the run it serves, the keys an unattended run types for the screens that
// wait), keeping its states on the way: so that a live host's first seek far ahead
// replays within one screen, as any later one does. On a thread of its own, or, for a
// host with one thread, by play() on a stack the host gives it, handing control back
// from `tick` at its frame boundaries. Stopped, if still running, when destroyed (one
// played by play() is then left where it is).
class AheadRun {
  public:
    enum class Where { OwnThread, Played };
    // For `from` (the states it keeps are filled from that session's spares and go back
    // to them): from the start, or, while `from` tells that its run left the one played
    // ahead (onLeftTheRunAhead, at a screen's start), from where `from` is.
    AheadRun(const Options& options, double clockSeconds, std::filesystem::path dataDir,
             Where where = Where::OwnThread, Session* from = nullptr);
    ~AheadRun();
    AheadRun(const AheadRun&) = delete;
    AheadRun& operator=(const AheadRun&) = delete;
    bool done() const { return done_; }
    Session& session() { return *session_; }
    // Where::Played: the whole run, `tick` called at each frame boundary.
    void play(std::function<void()> tick);
    // It ends at its next frame boundary.
    void stop() { stop_ = true; }

  private:
    void run();

    Options options_;
    double clockSeconds_;
    std::filesystem::path dataDir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<RunState> from_;  // null: from the start
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace retrace::host
