#include "host/session.h"

#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "driver/sequence.h"
#include "host/capture/ffmpeg.h"
#include "host/capture/video_sink.h"
#include "host/console.h"
#include "host/keys.h"
#include "host/pictures.h"
#include "host/screen_names.h"
#include "host/thread_name.h"
#include "host/xray_view.h"
#include "pc/pc.h"
#include "runtime/draw.h"
#include "runtime/services.h"
#include "state/demo_state.h"
#include "support/fatal.h"

namespace retrace::host {

// Holds the signal's number, 0 while none has come; a volatile sig_atomic_t is what a handler may
// write portably.
volatile std::sig_atomic_t interruptSignal = 0;

namespace {

// While this is 0 no frame boundary comes to look at interruptSignal, so the handler has to end
// the program itself.
volatile std::sig_atomic_t runInProgress = 0;

void onEndingSignal(int sig) {
    if (!runInProgress || interruptSignal) {
        // The default action, once this handler returns: the program ends by the signal.
        std::signal(sig, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one stays pending until the
        // return and then meets the default action.
        std::raise(sig);
        return;
    }
    interruptSignal = sig;
}

}  // namespace

void handleEndingSignals() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write under way is not torn
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void setRunInProgress(bool inProgress) {
    runInProgress = inProgress ? 1 : 0;
}

Session::Session(const Options& options, std::vector<ScriptedEvent> script)
    : options_(options), script_(script), xray_(options.xray) {
    for (const auto& ev : script) {
        if (ev.frame) {
            schedule(ev, *ev.frame);
        } else {
            relative_.push_back(ev);
        }
    }
    for (const auto& ev : parseKeyScript(kUnattendedKeys).events) {
        if (std::none_of(script.begin(), script.end(),
                         [&](const ScriptedEvent& e) { return e.screen == ev.screen; }))
            seekKeys_.push_back(ev);
    }
}

Session::~Session() {
    joinClosings(true);
    // A run ahead's states, for the session it served.
    giveUpKept([](const Kept&) { return true; });
}

std::unique_ptr<Session::Kept> Session::KeptPool::take() {
    std::unique_lock lock(mutex_);
    if (spare_.empty()) {
        lock.unlock();
        return std::make_unique<Kept>();
    }
    auto kept = std::move(spare_.back());
    spare_.pop_back();
    return kept;
}

void Session::KeptPool::give(std::vector<std::unique_ptr<Kept>> kept) {
    std::lock_guard lock(mutex_);
    for (auto& k : kept) {
        if (spare_.size() >= room_) break;
        spare_.push_back(std::move(k));
    }
}

void Session::KeptPool::setRoom(std::size_t room) {
    std::vector<std::unique_ptr<Kept>> over;  // freed outside the lock
    std::lock_guard lock(mutex_);
    room_ = room;
    while (spare_.size() > room_) {
        over.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
}

template <typename Drop>
void Session::giveUpKept(Drop drop) {
    std::vector<std::unique_ptr<Kept>> given;
    std::erase_if(kept_, [&](std::unique_ptr<Kept>& k) {
        if (!k) return true;  // taken over by another session
        if (!drop(*k)) return false;
        given.push_back(std::move(k));
        return true;
    });
    keptChanged();
    pool_->give(std::move(given));
}

void Session::keptChanged() {
    if (!ownsPool_) return;
    mostKept_ = std::max(mostKept_, kept_.size());
    pool_->setRoom(mostKept_ - kept_.size());
}

bool Session::openTrace(std::string& error) {
    // No path is no error: the trace stays closed, and traceLine then writes nothing.
    if (options_.tracePath.empty()) return true;
    return trace_.open(options_.tracePath, error);
}

void Session::traceLine(const std::string& json) {
    if (options_.tracePath == "-") eraseProgress();
    if (trace_.isOpen() && !trace_.writeLine(json)) throw QuitRequest{kOutputFailedStatus};
}

void Session::schedule(const ScriptedEvent& ev, uint64_t downFrame, bool whileSeeking) {
    pending_.push_back({downFrame, true, ev.key, whileSeeking, ev.text});
    pending_.push_back({downFrame + ev.holdFrames, false, ev.key, whileSeeking, {}});
}

bool Session::wantsPicture(uint64_t frameNumber) {
    // On the way to a moment only its own picture is composed, whoever wants it: a sink
    // may learn only then that it does.
    if (seek_) {
        // A virtual time falls in a frame that ends at or after it: the frames that may
        // be that one are composed, a frame or two more than needed.
        if (seek_->moment.kind == SeekMoment::Kind::Time && !seek_->frame && pc_ &&
            pc_->nowNs() + kFrameNsAtMost >= seek_->moment.timeNs) {
            composedForTime_ = frameNumber;
            return true;
        }
        return seek_->frame == frameNumber;
    }
    return std::any_of(sinks_.begin(), sinks_.end(),
                       [&](const auto& s) { return s->wantsPicture(frameNumber); });
}

void Session::frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) {
    pc_ = &pc;
    if (frameNumber > furthestFrame_) {
        furthestFrame_ = frameNumber;
        furthestNs_ = pc.nowNs();
    }
    if (seek_ && !seek_->frame && seek_->moment.kind == SeekMoment::Kind::Time &&
        pc.nowNs() >= seek_->moment.timeNs) {
        if (composedForTime_ == frameNumber) {
            seek_->frame = frameNumber;
        } else {
            placeSeek(frameNumber, frameNumber);
        }
    }
    if (seek_ && seek_->frame == frameNumber) seekReached(frameNumber);
    if (seek_) {
        // On the way to the moment: nothing is shown, paced or recorded; the keys the
        // run got here beyond its script go in again.
        for (const Input& in : inputs_) {
            if (in.frame != frameNumber) continue;
            if (in.port) pc.keyEvent(*in.port);
            for (const uint16_t word : in.typed) pc.typeKey(word);
        }
        if (interruptSignal) throw QuitRequest{128 + interruptSignal};
        if (stop_ && *stop_) throw QuitRequest{0};
        if (tick_) tick_();
        // Past --frames, or about to pass it: a moment at --frames itself may be a
        // screen's +0, known only as the screen is entered after that frame.
        if (options_.maxFrames &&
            (frameNumber > *options_.maxFrames || seek_->frame > *options_.maxFrames))
            throw QuitRequest{0};
        if (options_.unattendedFrameLimit && frameNumber >= *options_.unattendedFrameLimit)
            throw QuitRequest{2};
        deliverKeysDueBy(frameNumber + 1);
        return;
    }
    frontier_ = frameNumber;
    takeAhead();
    for (auto it = passedWaits_.begin(); it != passedWaits_.end();) {
        if (it->first > frameNumber) {
            ++it;
            continue;
        }
        if (!typedSince(it->second)) forgetFrom(it->first);
        it = passedWaits_.erase(it);
    }
    const KeyboardController before = pc.keyboard();
    handFrame(frameNumber, picture, pc);
    if (!(pc.keyboard() == before)) noteInput(frameNumber, before);
    if (interruptSignal) throw QuitRequest{128 + interruptSignal};
    if (options_.maxFrames && frameNumber >= *options_.maxFrames) throw QuitRequest{0};
    if (options_.unattendedFrameLimit && frameNumber >= *options_.unattendedFrameLimit) {
        std::fprintf(stderr,
                     "retrace: the run passed %llu frames without ending (%s is on): a screen "
                     "waits for keys that --keys does not type; --frames N sets a limit\n",
                     static_cast<unsigned long long>(frameNumber), currentScreen_.c_str());
        throw QuitRequest{2};
    }

    if (seekAsked_) {
        // One done while the sinks had the frame (a host paused there) serves the seek.
        takeAhead();
        startAt(*seekAsked_);
        seekAsked_.reset();
        seek_->fromFrame = frameNumber;
        seek_->byViewer = true;
        if (seek_->frame && *seek_->frame == frameNumber) {
            seekReached(frameNumber);
        } else {
            throw SeekRequest{};
        }
    }
    if (request_ != Request::None && !options_.screen.empty()) {
        // A run of one screen jumps: it has no sequence to seek in.
        const Request r = request_;
        request_ = Request::None;
        const std::size_t entry = currentEntry_.value_or(0);
        if (r == Request::Restart && currentScreen_ == "runHiddenPart")
            throw JumpRequest{currentScreen_};
        if (r == Request::NextScreen) {
            // Past the last screen, or from the hidden part: the program's end.
            if (currentScreen_ == "runHiddenPart" || entry + 1 >= sequenceStretches().size())
                throw QuitRequest{0};
            jumpTo(entry + 1);
        }
        jumpTo(entry);
    }
    if (request_ != Request::None) {
        const Request r = request_;
        request_ = Request::None;
        // The hidden part, and the end after the last screen, are the program's end.
        const auto& entries = sequenceStretches();
        const std::size_t entry = currentEntry_.value_or(0);
        if (r == Request::NextScreen &&
            (currentScreen_ == "runHiddenPart" || entry + 1 >= entries.size()))
            throw QuitRequest{0};
        SeekMoment m;
        if (currentScreen_ == "runHiddenPart") {
            m.kind = SeekMoment::Kind::Frame;
        } else {
            const std::size_t to = r == Request::NextScreen ? entry + 1 : entry;
            m.kind = SeekMoment::Kind::Enter;
            m.screen = std::string(entries[to].screen);
            m.occurrence = 0;
            for (std::size_t i = 0; i <= to; ++i) m.occurrence += entries[i].screen == m.screen;
        }
        startAt(m);
        seek_->fromFrame = frameNumber;
        seek_->byViewer = true;
        if (seek_->frame == frameNumber) {
            seekReached(frameNumber);
        } else {
            throw SeekRequest{};
        }
    }

    // Keys that change at the start of the next frame.
    pc_ = &pc;
    deliverKeysDueBy(frameNumber + 1);
}

void Session::attach(Pc& pc) {
    pc_ = &pc;
    if (!powerOn_) {
        powerOn_ = pc.state();
        powerOnProgress_ = progress();
        if (seek_ && seek_->frame == pc.framesCompleted()) seekReached(pc.framesCompleted());
    }
    pc.recordFrames(xray_);
    deliverKeysDueBy(pc.framesCompleted() + 1);
}

// Delivers, in script order, every key change due at the start of `frame` or earlier.
void Session::deliverKeysDueBy(uint64_t frame) {
    if (!pc_) return;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->frame <= frame) {
            const PcKey key{it->key.scanCode};
            if (it->whileSeeking && typedSince(it->since)) {
                // The screen got a key already: this one, and its release, go nowhere.
                it = pending_.erase(it);
                continue;
            }
            const KeyboardController before = pc_->keyboard();
            if (it->down && !it->whileSeeking) reachedKeys_.insert(it->text);
            if (it->down) {
                pressKey(*pc_, key, static_cast<uint16_t>(it->key.scanCode << 8 | it->key.ascii));
            } else {
                releaseKey(*pc_, key);
            }
            if (it->whileSeeking && !(pc_->keyboard() == before)) {
                // Typed when an unattended run types it, as the run played ahead does.
                const ScriptedEvent& ev = seekKeys_[static_cast<std::size_t>(it->seekKey / 1000)];
                const uint64_t down = it->down ? it->frame : it->frame - ev.holdFrames;
                noteInput(pc_->framesCompleted(), before, it->seekKey,
                          down == it->since + ev.offset);
            }
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

int Session::enterCount(std::string_view name) const {
    auto found = std::find_if(enterCounts_.begin(), enterCounts_.end(),
                              [&](const auto& p) { return p.first == name; });
    return found == enterCounts_.end() ? 0 : found->second;
}

void Session::jumpTo(std::size_t entry) {
    const auto& stretches = sequenceStretches();
    JumpRequest jump{std::string(stretches[entry].screen), 0};
    // Counts the entries of this name up to and including the target: entry 1 is the second
    // drawLineArtTitle, so occurrence 2; entry 2 is the first runAnyKeyScreen, so 1.
    for (std::size_t i = 0; i <= entry; ++i) jump.occurrence += stretches[i].screen == jump.screen;
    throw jump;
}

void Session::jumped(const JumpRequest& jump) {
    const auto& stretches = sequenceStretches();
    int seen = 0;
    entryCursor_ = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (stretches[i].screen == jump.screen && ++seen == jump.occurrence) entryCursor_ = i;
    }
    currentEntry_.reset();
    // What was kept belongs to the run before the jump.
    giveUpKept([](const Kept&) { return true; });
    passed_.clear();
    const uint64_t frame = pc_ ? pc_->framesCompleted() : 0;
    traceLine("{\"frame\":" + std::to_string(frame) + ",\"event\":\"jump\",\"screen\":\"" +
              jump.screen + "\",\"from\":\"" + currentScreen_ + "\"}");
}

void Session::handFrame(uint64_t frameNumber, const Picture* picture, Pc& pc) {
    struct Gaps {
        Session& s;
        ~Gaps() {
            s.handingFrame_ = false;
            std::erase(s.sinks_, nullptr);
        }
    } gaps{*this};
    handingFrame_ = true;
    for (std::size_t i = 0; i < sinks_.size(); ++i) {
        if (sinks_[i]) sinks_[i]->frameEnded(frameNumber, picture, pc);
    }
}

void Session::toggleRecording() {
    joinClosings(false);
    if (recording_) {
        const auto it = std::find_if(sinks_.begin(), sinks_.end(),
                                     [&](const auto& sink) { return sink.get() == recording_; });
        std::unique_ptr<FrameSink> sink = std::move(*it);
        if (!handingFrame_) sinks_.erase(it);
        recording_ = nullptr;
        recordingPath_.clear();
        closeAside(std::move(sink), pc_ ? pc_->framesCompleted() : 0);
        return;
    }
    // Without ffmpeg, a recording would be raw video, about 130 MB a second.
    if (!onPath("ffmpeg")) {
        message("recording needs ffmpeg on PATH (--video FILE.y4m records without it)");
        return;
    }
    std::string error;
    const std::filesystem::path dir = picturesDir(error);
    if (dir.empty()) {
        message("recording: " + error);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Options recordingOptions = options_;
    recordingOptions.videoPath = freshPath(dir, recordingName(local, "mp4")).string();
    auto sink = makeVideoSink(recordingOptions, error);
    if (!sink) {
        message(error);
        return;
    }
    recording_ = sink.get();
    recordingPath_ = recordingOptions.videoPath;
    message("recording to " + recordingPath_ + " (Ctrl+R stops)");
    addSink(std::move(sink));
}

void Session::closeAside(std::unique_ptr<FrameSink> sink, uint64_t framesCompleted) {
#if defined(__EMSCRIPTEN__)
    sink->finish(framesCompleted);  // no threads here
#else
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([sink = std::move(sink), framesCompleted, done]() mutable {
        nameThisThread("retrace-close");
        sink->finish(framesCompleted);
        sink.reset();
#if defined(__GLIBC__)
        // What the writer's thread took (its buffers, its heap) goes back to the system,
        // rather than staying resident until a thread wants as much again.
        malloc_trim(0);
#endif
        *done = true;
    });
    closing_.push_back({std::move(thread), std::move(done)});
#endif
}

void Session::joinClosings(bool all) {
    std::erase_if(closing_, [all](Closing& c) {
        if (!all && !*c.done) return false;
        c.thread.join();
        return true;
    });
}

void Session::screenEntered(std::string_view name, uint64_t frame, uint32_t rng, int skip) {
    currentScreen_ = std::string(name);
    screenEnteredAt_ = frame;
    const auto& stretches = sequenceStretches();
    for (std::size_t i = entryCursor_; i < stretches.size(); ++i) {
        if (stretches[i].screen == name) {
            currentEntry_ = i;
            entryCursor_ = i + 1;
            break;
        }
    }
    int count = 1;
    auto found = std::find_if(enterCounts_.begin(), enterCounts_.end(),
                              [&](auto& p) { return p.first == name; });
    if (found == enterCounts_.end()) {
        enterCounts_.emplace_back(std::string(name), 1);
    } else {
        count = ++found->second;
    }
    for (auto it = relative_.begin(); it != relative_.end();) {
        if (it->screen == name && it->occurrence == count) {
            schedule(*it, frame + it->offset);
            it = relative_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t k = 0; k < seekKeys_.size(); ++k) {
        const ScriptedEvent& ev = seekKeys_[k];
        if (ev.screen != name || ev.occurrence != count) continue;
        if (!seek_) {
            passedWaits_.emplace_back(frame + ev.offset, frame);
            continue;
        }
        // Typed on an earlier way here: it goes in again with the inputs.
        const int id = static_cast<int>(k) * 1000 + count;
        if (std::any_of(inputs_.begin(), inputs_.end(),
                        [&](const Input& in) { return in.seekKey == id; }))
            continue;
        // Not in the course the run took while watched: only beyond it.
        const uint64_t at = std::max(frame + ev.offset, frontier_ + 1);
        pending_.push_back({at, true, ev.key, true, ev.text, frame, id});
        pending_.push_back({at + ev.holdFrames, false, ev.key, true, ev.text, frame, id});
    }
    // A key due at the start of the frame in progress goes down at once.
    deliverKeysDueBy(frame + 1);
    passed(name, count, frame, false);
    if (seek_) {
        const SeekMoment& m = seek_->moment;
        if (!seek_->frame && m.kind == SeekMoment::Kind::Enter && m.screen == name &&
            m.occurrence == count)
            placeSeek(frame + m.offset, frame);
        return;
    }
    for (auto& sink : sinks_) sink->screenEntered(name, frame);
    traceLine("{\"frame\":" + std::to_string(frame) + ",\"event\":\"enter\",\"screen\":\"" +
              std::string(name) + "\",\"rng\":" + std::to_string(rng) +
              ",\"skip\":" + std::to_string(skip) + "}");
}

void Session::screenLeft(std::string_view name, uint64_t frame, int skip) {
    const int count = enterCount(name);
    passed(name, count, frame, true);
    if (seek_) {
        const SeekMoment& m = seek_->moment;
        if (!seek_->frame && m.kind == SeekMoment::Kind::Leave && m.screen == name &&
            m.occurrence == count)
            placeSeek(frame + m.offset, frame);
        return;
    }
    for (auto& sink : sinks_) sink->screenLeft(name, frame);
    traceLine("{\"frame\":" + std::to_string(frame) + ",\"event\":\"leave\",\"screen\":\"" +
              std::string(name) + "\",\"skip\":" + std::to_string(skip) + "}");
}

bool Session::writeEnd(uint64_t frame, int status) {
    // Closed means either never opened, which is fine, or given up after a failure, which failed()
    // tells apart.
    if (!trace_.isOpen()) return !trace_.failed();
    // Unlike traceLine this does not throw, as the run is already ending; the result is taken from
    // close().
    trace_.writeLine("{\"frame\":" + std::to_string(frame) +
                     ",\"event\":\"end\",\"status\":" + std::to_string(status) + "}");
    return trace_.close();
}

void Session::reportUnreachedKeys(uint64_t framesCompleted) {
    if (options_.unattendedKeys) return;
    std::string unreached;
    for (const auto& key : pending_) {
        if (key.down && !key.whileSeeking && !reachedKeys_.contains(key.text))
            unreached += " " + key.text;
    }
    for (const auto& ev : relative_) {
        if (!reachedKeys_.contains(ev.text)) unreached += " " + ev.text;
    }
    if (unreached.empty()) return;
    message("--keys: never reached:" + unreached + " (the run ended after frame " +
            std::to_string(framesCompleted) + ")");
    failRun();
}

bool Session::finishSinks(uint64_t framesCompleted) {
    eraseProgress();
    reportUnreachedKeys(framesCompleted);
    bool ok = true;
    for (auto& sink : sinks_) {
        sink->finish(framesCompleted);
        ok = ok && !sink->outputFailed();
    }
    // The recordings stopped before the end are whole files when the program ends.
    joinClosings(true);
    return ok;
}

Session::Progress Session::progress() const {
    return {relative_, pending_, enterCounts_, currentScreen_, currentEntry_, entryCursor_};
}

void Session::restore(const Progress& p) {
    relative_ = p.relative;
    pending_ = p.pending;
    enterCounts_ = p.enterCounts;
    currentScreen_ = p.currentScreen;
    currentEntry_ = p.currentEntry;
    entryCursor_ = p.entryCursor;
}

void Session::startAt(const SeekMoment& moment) {
    seek_ = Seek{moment, pc_ ? pc_->framesCompleted() : 0, std::nullopt};
    if (moment.kind == SeekMoment::Kind::Frame) seek_->frame = moment.frame;
    // Where the run has been already tells where the moment is.
    for (const Passed& p : passed_) {
        if (seek_->frame) break;
        const bool leave = moment.kind == SeekMoment::Kind::Leave;
        if ((moment.kind == SeekMoment::Kind::Enter || leave) && p.leave == leave &&
            p.screen == moment.screen && p.occurrence == moment.occurrence)
            seek_->frame = p.frame + moment.offset;
    }
}

void Session::placeSeek(uint64_t frame, uint64_t framesCompleted) {
    seek_->frame = frame;
    // The picture of the frame in progress may be under way, unwanted.
    if (frame < framesCompleted + 2) throw SeekRequest{};
}

void Session::seekReached(uint64_t frame) {
    const Seek seek = *seek_;
    seek_.reset();
    // From the moment on the run is watched again: what it got beyond its script at or
    // after the moment belongs to a course it no longer takes.
    const auto later = std::find_if(inputs_.begin(), inputs_.end(),
                                    [&](const Input& in) { return in.frame >= frame; });
    if (later != inputs_.end()) forgetFrom(later->frame);
    inputs_.erase(later, inputs_.end());
    frontier_ = frame;
    passedWaits_.clear();
    // The keys typed on the way only, and not yet down: a watched run waits for the
    // viewer's. A key already down still goes up.
    std::vector<PendingKey> dropped, left;
    for (const PendingKey& k : pending_) {
        if (k.whileSeeking && k.down) dropped.push_back(k);
    }
    for (const PendingKey& k : pending_) {
        if (k.whileSeeking && k.down) continue;
        if (k.whileSeeking) {
            auto down = std::find_if(dropped.begin(), dropped.end(), [&](const PendingKey& d) {
                return d.key.scanCode == k.key.scanCode && d.frame <= k.frame;
            });
            if (down != dropped.end()) {
                dropped.erase(down);
                continue;
            }
        }
        left.push_back(k);
    }
    pending_ = std::move(left);
    traceLine("{\"frame\":" + std::to_string(frame) + ",\"event\":\"seek\",\"from\":" +
              std::to_string(seek.fromFrame) + ",\"to\":\"" + seek.moment.text() + "\"}");
    // The sinks learn the screen the moment falls in, as if they had seen it entered:
    // entered at or before the moment and not left by then (the course the run has been
    // on may leave it later, as after a seek back into it).
    const int count = enterCount(currentScreen_);
    const auto on = [&](bool leave) {
        return std::find_if(passed_.begin(), passed_.end(), [&](const Passed& p) {
            return p.screen == currentScreen_ && p.occurrence == count && p.leave == leave &&
                   p.frame <= frame;
        });
    };
    if (count > 0 && on(true) == passed_.end() && on(false) != passed_.end()) {
        screenEnteredAt_ = on(false)->frame;
        for (auto& sink : sinks_) sink->screenEntered(currentScreen_, on(false)->frame);
    }
}

const RunState* Session::resumePoint(Pc& pc) {
    const uint64_t target = seek_ && seek_->frame ? *seek_->frame : 0;
    // A state at least two frames before the moment (the picture of the frame in
    // progress as it was taken may be half composed): by frame once the moment's frame
    // is known, by virtual time for a time, and for a screen not yet reached, the last
    // place the run is known to have passed.
    const auto before = [&](const RunState& k) {
        if (seek_->frame) return k.framesCompleted() + 2 <= target;
        if (seek_->moment.kind == SeekMoment::Kind::Time)
            return k.pc.virtualTime.nowNs() + 3 * kFrameNsAtMost < seek_->moment.timeNs;
        uint64_t last = 0;
        for (const Passed& p : passed_) last = std::max(last, p.frame);
        return k.framesCompleted() <= last;
    };
    const Kept* from = nullptr;
    for (const auto& k : kept_) {
        if (seek_ && before(k->state)) from = k.get();
    }
    if (!from) {
        pc.restore(*powerOn_);
        restore(powerOnProgress_);
        // Frame 0: the moment is the start itself.
        if (target == pc.framesCompleted()) seekReached(target);
        return nullptr;
    }
    // The PC as the state has it already, so that no key is handed over twice.
    pc.restore(from->state.pc);
    restore(from->progress);
    return &from->state;
}

void Session::checkpoint(Demo& demo, std::size_t entry, bool inScreen) {
    const uint64_t frame = demo.pc().framesCompleted();
    auto at = kept_.end();
    const Kept* kept = nullptr;
    for (auto it = kept_.begin(); it != kept_.end() && !kept; ++it) {
        const RunState& k = (*it)->state;
        if (k.framesCompleted() == frame && k.entry == entry && k.inScreen == inScreen)
            kept = it->get();
        if (inScreen && k.framesCompleted() <= frame &&
            frame < k.framesCompleted() + kKeepEveryFrames)
            return;
        if (k.framesCompleted() > frame && at == kept_.end()) at = it;
    }
    if (!kept) {
        auto k = pool_->take();
        captureRun(demo, entry, inScreen, k->state);
        k->progress = progress();
        kept = kept_.insert(at, std::move(k))->get();
        keptChanged();
    }
    // Watched, at a screen's start, on another course than the one played ahead.
    if (leftAhead_ && !seek_ && !inScreen && divergedAt_ != UINT64_MAX) {
        aheadFrom_ = std::make_unique<Kept>(*kept);
        leftAhead_(*this);
        aheadFrom_.reset();
    }
}

std::size_t Session::keptBytes() const {
    std::size_t n = 0;
    for (const auto& k : kept_) n += k->state.bytes();
    return n;
}

void Session::passed(std::string_view screen, int occurrence, uint64_t frame, bool leave) {
    for (const Passed& p : passed_) {
        if (p.screen == screen && p.occurrence == occurrence && p.leave == leave) return;
    }
    passed_.push_back({std::string(screen), occurrence, frame, leave});
}

std::string Session::seekNotReached() const {
    const SeekMoment& m = seek_->moment;
    std::string why;
    if ((m.kind == SeekMoment::Kind::Enter || m.kind == SeekMoment::Kind::Leave) && !seek_->frame) {
        why = "the run never " +
              std::string(m.kind == SeekMoment::Kind::Enter ? "enters " : "leaves ") + m.screen +
              (m.occurrence > 1 ? " a " + std::to_string(m.occurrence) + ". time" : "") +
              "; its screens:";
        std::string last;
        for (const Passed& p : passed_) {
            if (p.leave || p.screen == last) continue;
            why += (last.empty() ? " " : ", ") + p.screen;
            last = p.screen;
        }
        why += ";";
    } else if (options_.maxFrames && seek_->frame > *options_.maxFrames) {
        return "--at " + m.text() + ": it lies past --frames " +
               std::to_string(*options_.maxFrames) + "; the run's moments are frames 0 to " +
               std::to_string(*options_.maxFrames);
    } else {
        why = "it lies past the end of the run;";
    }
    return "--at " + m.text() + ": " + why + " the run's moments are frames 0 to " +
           std::to_string(furthestFrame_) + ", virtual time 0:00.0 to " +
           virtualTimeText(furthestNs_);
}

void Session::noteInput(uint64_t frame, const KeyboardController& before, int seekKey,
                        bool asAhead) {
    const KeyboardController& now = pc_->keyboard();
    Input in;
    in.frame = frame;
    in.seekKey = seekKey;
    if (now.dataPort() != before.dataPort()) in.port = now.dataPort();
    // Nothing takes a typed key at a frame boundary: the buffer only grew.
    const auto& was = before.typedKeys();
    const auto& is = now.typedKeys();
    if (is.size() > was.size())
        in.typed.assign(is.begin() + static_cast<long>(was.size()), is.end());
    forgetFrom(frame, !asAhead);
    inputs_.push_back(std::move(in));
}

void Session::forgetFrom(uint64_t frame, bool diverges) {
    if (diverges) divergedAt_ = std::min(divergedAt_, frame);
    giveUpKept([&](const Kept& k) { return k.state.framesCompleted() >= frame; });
    std::erase_if(passed_, [&](const Passed& p) { return p.frame >= frame; });
}

bool Session::typedSince(uint64_t frame) const {
    // A viewer's key: the keys a seek types do not stand in for each other.
    return std::any_of(inputs_.begin(), inputs_.end(), [&](const Input& in) {
        return in.frame >= frame && !in.typed.empty() && in.seekKey < 0;
    });
}

RunTimeline Session::timeline() const {
    RunTimeline t;
    // The entries of the sequence in order; each enter passed is a known mark.
    const auto& entries = sequenceStretches();
    std::vector<std::pair<std::string, int>> seen;
    uint64_t next = 0;
    bool known = true;
    if (currentScreen_ == "runHiddenPart" ||
        (passed_.size() && passed_[0].screen == "runHiddenPart")) {
        t.marks.push_back({"runHiddenPart", 0, true, "Hidden part"});
        t.frames = std::max<uint64_t>(furthestFrame_, 3607);
        t.framesKnown = false;
        return t;
    }
    for (const SequenceStretch& e : entries) {
        int occurrence = 1;
        for (const auto& m : t.marks) occurrence += m.screen == e.screen;
        const auto found = std::find_if(passed_.begin(), passed_.end(), [&](const Passed& p) {
            return !p.leave && p.screen == e.screen && p.occurrence == occurrence;
        });
        if (known && found != passed_.end()) {
            next = found->frame;
        } else {
            known = false;
        }
        std::string title(e.screen);
        for (const ScreenInfo& info : screens()) {
            if (info.name == e.screen) title = std::string(info.title);
        }
        t.marks.push_back({std::string(e.screen), next, known, title});
        next += e.frames;
    }
    // The end: the final fade's 255 frames after the walk are in its stretch.
    t.frames = std::max(next, furthestFrame_);
    if (knownEnd_ && known) {
        t.frames = *knownEnd_;
        t.framesKnown = true;
    }
    return t;
}

}  // namespace retrace::host

namespace retrace::host {

void Session::setXray(bool on) {
    xray_ = on;
    if (pc_) pc_->recordFrames(on);
}

bool Session::xrayShot(uint64_t frameNumber, XrayShot& shot) const {
    if (!xray_ || !pc_) return false;
    shot.frameNumber = frameNumber;
    shot.panel = drawXrayPanel(xrayFrame(frameNumber), 1);
    return true;
}

XrayFrame Session::xrayFrame(uint64_t frameNumber) const {
    XrayFrame f;
    f.record = pc_->lastFrameRecord();
    f.dac = &pc_->dac();
    f.frameNumber = frameNumber;
    f.screen = currentScreen_;
    f.frameOfScreen = frameNumber - std::min(frameNumber, screenEnteredAt_);
    f.watch = demo_ ? &demo_->watch : nullptr;
    return f;
}

RgbImage Session::explained(RgbImage picture, uint64_t frameNumber) const {
    if (!xray_ || !pc_) return picture;
    return withXrayPanel(picture, xrayFrame(frameNumber));
}

namespace {

// The name a key script gives a typed word, or the name of a key the demo takes alike
// (the same character); empty when none does.
std::string scriptNameFor(uint16_t word) {
    for (const char* n :
         {"esc", "enter", "space", "tab", "backspace", "left", "right", "up", "down"}) {
        const auto key = keyByName(n);
        if (key && key->scanCode == word >> 8 && key->ascii == (word & 0xFF)) return n;
    }
    // ',' parts a script's events.
    const auto ascii = static_cast<char>(word & 0xFF);
    if (ascii > ' ' && ascii < 127 && ascii != ',' && keyByName(std::string(1, ascii)))
        return std::string(1, ascii);
    return {};
}

}  // namespace

std::string Session::linkKeys(uint64_t moment) const {
    struct Item {
        uint64_t down;
        std::string screen;  // the screen its time is counted from; empty for a frame
        std::string text;
    };
    std::vector<Item> items;
    // The screen entered last before the boundary after frame `frame`: a key that goes
    // down at the start of frame n + 1 comes at the boundary after frame n, and so goes
    // down in the screen entered before it, and is timed from that.
    const auto enteredBefore = [&](uint64_t frame) {
        const Passed* from = nullptr;
        for (const Passed& p : passed_) {
            if (!p.leave && p.frame < frame && (!from || p.frame >= from->frame)) from = &p;
        }
        return from;
    };
    const auto timed = [](const Passed* from, uint64_t down, const std::string& key) {
        if (!from) return Item{down, {}, std::to_string(down) + ":" + key};
        return Item{down, from->screen,
                    from->screen +
                        (from->occurrence > 1 ? "#" + std::to_string(from->occurrence) : "") + "+" +
                        std::to_string(down - from->frame) + ":" + key};
    };
    const auto enteredAt = [&](const std::string& screen, int occurrence) -> const Passed* {
        for (const Passed& p : passed_) {
            if (!p.leave && p.screen == screen && p.occurrence == occurrence) return &p;
        }
        return nullptr;
    };
    // The script's keys: one timed from the screen it goes down in as it stands, the
    // others timed from that screen (a key due by the frame after a screen's enter goes
    // down as the screen is entered).
    for (const ScriptedEvent& ev : script_) {
        const Passed* own = ev.frame ? nullptr : enteredAt(ev.screen, ev.occurrence);
        if (!ev.frame && !own) continue;  // its screen is not on the course yet
        const uint64_t down = ev.frame ? *ev.frame : own->frame + ev.offset;
        if (down > moment) continue;
        const Passed* in = own && down <= own->frame + 1 ? own
                           : down > 0                    ? enteredBefore(down - 1)
                                                         : nullptr;
        if (in && in == own) {
            items.push_back({down, ev.screen, ev.text});
        } else {
            items.push_back(timed(in, down, ev.text.substr(ev.text.find(':') + 1)));
        }
    }
    // The viewer's and a seek's: each word typed, held until the port says its key was
    // let go (a key the keyboard repeats goes down again with each word).
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        const Input& in = inputs_[i];
        if (in.frame >= moment) break;
        for (const uint16_t word : in.typed) {
            std::string name = scriptNameFor(word);
            if (name.empty()) name = "space";
            uint64_t hold = std::max<uint64_t>(2, moment - in.frame);
            const auto released = static_cast<uint8_t>((word >> 8) | 0x80);
            if (in.port == released) {
                // Let go at the boundary it went down at: the port never showed it to
                // the demo, which took only the character typed; up a frame later,
                // and an Escape so tapped (no skip, only a key typed) as a space.
                hold = 1;
                if (name == "esc") name = "space";
            }
            for (std::size_t j = i + 1; j < inputs_.size() && hold != 1; ++j) {
                if (inputs_[j].port == released) {
                    hold = inputs_[j].frame - in.frame;
                    break;
                }
            }
            items.push_back(
                timed(enteredBefore(in.frame), in.frame + 1, name + "+" + std::to_string(hold)));
        }
    }
    // The screens that wait for a key and got none by the moment, past the time a run
    // taken there would type theirs: they are still waiting.
    for (const ScriptedEvent& ev : parseKeyScript(kUnattendedKeys).events) {
        if (std::any_of(items.begin(), items.end(),
                        [&](const Item& it) { return it.screen == ev.screen; }))
            continue;
        const Passed* p = enteredAt(ev.screen, ev.occurrence);
        if (!p || p->frame + ev.offset > moment) continue;
        items.push_back({moment + 1, ev.screen,
                         ev.screen + "+" + std::to_string(moment + 1 - p->frame) + ":space+2"});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.down < b.down; });
    std::string out;
    for (const Item& it : items) out += (out.empty() ? "" : ",") + it.text;
    return out;
}

void Session::takeAhead() {
    if (!ahead_ || !ahead_->done()) return;
    adopt(ahead_->session());
    ahead_ = nullptr;
}

void Session::adopt(Session& ahead) {
    for (auto& k : ahead.kept_) {
        const RunState& a = k->state;
        if (a.framesCompleted() >= divergedAt_) continue;
        auto at = kept_.begin();
        bool have = false;
        for (; at != kept_.end() && (*at)->state.framesCompleted() <= a.framesCompleted(); ++at) {
            const RunState& b = (*at)->state;
            have = have || (b.framesCompleted() == a.framesCompleted() && b.entry == a.entry &&
                            b.inScreen == a.inScreen);
        }
        if (!have) kept_.insert(at, std::move(k));
    }
    keptChanged();
    ahead.giveUpKept([](const Kept&) { return true; });
    for (const Passed& p : ahead.passed_) {
        if (p.frame < divergedAt_) passed(p.screen, p.occurrence, p.frame, p.leave);
    }
    std::stable_sort(passed_.begin(), passed_.end(),
                     [](const Passed& a, const Passed& b) { return a.frame < b.frame; });
    if (divergedAt_ == UINT64_MAX) knownEnd_ = ahead.furthestFrame_;
}

AheadRun::AheadRun(const Options& options, double clockSeconds, std::filesystem::path dataDir,
                   Where where, Session* from)
    : options_(options), clockSeconds_(clockSeconds), dataDir_(std::move(dataDir)) {
    // Nothing of the run it serves: no trace, no frame limit, no output.
    options_.tracePath.clear();
    options_.maxFrames.reset();
    // The whole sequence is some 34500 frames: a run ahead still going at 50000 waits for
    // a key that nobody types it (the script names the screen, and types it none).
    options_.unattendedFrameLimit = 50000;
    session_ = std::make_unique<Session>(options_, parseKeyScript(options_.keys).events);
    session_->stop_ = &stop_;
    if (from) {
        session_->pool_ = from->pool_;
        session_->ownsPool_ = false;
    }
    if (from && from->aheadFrom_) {
        // The keys and places of the run it serves as they were there.
        from_ = std::make_unique<RunState>(from->aheadFrom_->state);
        session_->restore(from->aheadFrom_->progress);
    }
    if (where == Where::OwnThread) {
        thread_ = std::thread([this] {
            nameThisThread("retrace-ahead");
            run();
        });
    }
}

AheadRun::~AheadRun() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AheadRun::play(std::function<void()> tick) {
    session_->tick_ = std::move(tick);
    run();
}

void AheadRun::run() {
    Session& session = *session_;
    SeekMoment never;
    never.frame = UINT64_MAX;
    session.startAt(never);
    {
        Pc pc(session, clockSeconds_);
        PlayHooks hooks;
        hooks.checkpoint = [&](Demo& demo, std::size_t entry, bool inScreen) {
            if (stop_) throw QuitRequest{0};
            session.checkpoint(demo, entry, inScreen);
        };
        if (from_) {
            pc.restore(from_->pc);
            hooks.resume = from_.get();
        }
        try {
            playSession(session, pc, dataDir_, options_, hooks);
        } catch (...) {
            // Whatever ended it: what was kept so far is still good.
        }
    }
    from_.reset();
#if defined(__GLIBC__)
    // What the run took besides its states (its PC, its demo's tables, the place it
    // started from) goes back to the system, rather than staying resident in the heaps
    // until a run wants as much again; not for one stopped, which the host waits for
    // and replaces at once.
    if (!stop_) malloc_trim(0);
#endif
    done_ = true;
}

int playSession(Session& session, Pc& pc, const std::filesystem::path& dataDir,
                const Options& options, const PlayHooks& hooks) {
    SequenceOptions sequence{options.screen, ""};
    sequence.checkpoint = hooks.checkpoint;
    sequence.resume = hooks.resume;
    int status = 0;
    for (bool again = true; again;) {
        again = false;
        DisplayServices services(pc, dataDir, options.commandTail);
        if (hooks.eachPass) hooks.eachPass(services);
        Demo demo(services);
        demo.observer = &session;
        session.watchDemo(&demo);
        session.attach(pc);
        try {
            runDemo(demo, sequence);
        } catch (const SeekRequest&) {
            sequence.resume = session.resumePoint(pc);
            again = true;
        } catch (const JumpRequest& jump) {
            session.jumped(jump);
            pc.clearTypedKeys();
            setMode(services, VideoMode::Text80x25);  // as the program starts
            sequence.onlyScreen = options.screen.empty() ? "" : jump.screen;
            sequence.fromScreen = options.screen.empty() ? jump.screen : "";
            sequence.occurrence = jump.occurrence;
            sequence.resume = nullptr;
            again = true;
        } catch (const QuitRequest& quit) {
            status = quit.exitStatus;
        } catch (const FatalError& fatal) {
            status = 1;
            if (hooks.fatal) {
                try {
                    hooks.fatal(services, fatal.what());
                } catch (const QuitRequest&) {
                }
            }
        }
        session.watchDemo(nullptr);
    }
    return status;
}

}  // namespace retrace::host
