// Seeking: how long a seek takes from its request to its moment's picture, natively.
//   warm: the run has played through once and kept its states on the way, as a run in
//         the window has by the time a viewer seeks back; the seek replays from the
//         latest state kept before its moment (a screen's start, or a point of the 3D
//         show's loop).
//   cold: nothing kept yet (--at at the start of a run): the run is replayed from the
//         program's start.
// The moments are the worst cases within their screens: the far ends of the 3D show
// and of the walk, the last phase of the hidden part.
// Run: build/bench/retrace_bench --benchmark_filter=Seek (the figures: min and median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "host/key_script.h"
#include "host/options.h"
#include "host/session.h"
#include "pc/pc.h"
#include "state/demo_state.h"

namespace retrace::host {
namespace {

struct Reached {};

// Ends the run at the first frame it is handed once armed: on the way to a moment the
// sinks see nothing, so that is the moment's.
class StopAt : public FrameSink {
  public:
    explicit StopAt(bool& armed) : armed_(armed) {}
    bool wantsPicture(uint64_t) override { return false; }
    void frameEnded(uint64_t, const Picture*, Pc&) override {
        if (armed_) throw Reached{};
    }

  private:
    bool& armed_;
};

// A headless run with the replay's clock and the keys an unattended run types.
struct Run {
    Options options;
    std::unique_ptr<Session> session;
    std::unique_ptr<Pc> pc;
    bool armed = false;
    bool started = false;

    explicit Run(const char* tail) {
        options.headless = true;
        options.clockSeconds = 12 * 3600.0;
        options.keys = kUnattendedKeys;
        options.commandTail = tail;
        session = std::make_unique<Session>(options, parseKeyScript(options.keys).events);
        session->addSink(std::make_unique<StopAt>(armed));
        pc = std::make_unique<Pc>(*session, *options.clockSeconds);
    }

    // Plays from `resume` (null: the start) until the sink stops it or the run ends.
    void play(const RunState* resume) {
        started = true;
        PlayHooks hooks;
        hooks.checkpoint = [this](Demo& demo, std::size_t entry, bool inScreen) {
            session->checkpoint(demo, entry, inScreen);
        };
        hooks.resume = resume;
        try {
            playSession(*session, *pc, RETRACE_SOURCE_DIR "/data", options, hooks);
        } catch (const Reached&) {
        }
    }

    // The seek: a state restored and the run played on, unseen, to the moment.
    void seek(const std::string& moment) {
        SeekMoment m;
        parseSeekMoment(moment, m);
        session->startAt(m);
        armed = true;
        // Where the frame lies is known once the run has been there; else the seek
        // finds it on the way. A run not started yet starts as --at starts it.
        play(started ? session->resumePoint(*pc) : nullptr);
        armed = false;
    }
};

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void seekTo(benchmark::State& state, const char* moment, const char* tail, bool warm) {
    std::unique_ptr<Run> run;
    if (warm) {
        run = std::make_unique<Run>(tail);
        run->play(nullptr);  // once through, keeping its states
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            run = std::make_unique<Run>(tail);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        run->seek(moment);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["kept_states"] = static_cast<double>(run->session->keptStates());
    state.counters["kept_MB"] = static_cast<double>(run->session->keptBytes()) / 1e6;
}

#define SEEK_BENCH(name, moment, tail, warm)            \
    BENCHMARK_CAPTURE(seekTo, name, moment, tail, warm) \
        ->UseManualTime()                               \
        ->Unit(benchmark::kMillisecond)                 \
        ->Iterations(1)                                 \
        ->Repetitions(9)                                \
        ->ComputeStatistics("min", minimum)             \
        ->ReportAggregatesOnly(true)

SEEK_BENCH(warm_showFarEnd, "runObjectShow+12500", "", true);
SEEK_BENCH(warm_walkFarEnd, "runMapWalk+5000", "", true);
SEEK_BENCH(warm_hiddenLastPhase, "runHiddenPart+3600", "-copper", true);
SEEK_BENCH(warm_introEnd, "introText+4000", "", true);
SEEK_BENCH(warm_blobsEnd, "runCircleBlobs+1850", "", true);
SEEK_BENCH(warm_start, "1", "", true);
SEEK_BENCH(cold_walkFarEnd, "runMapWalk+5000", "", false);
SEEK_BENCH(cold_showFarEnd, "runObjectShow+12500", "", false);
SEEK_BENCH(cold_hiddenLastPhase, "runHiddenPart+3600", "-copper", false);

}  // namespace
}  // namespace retrace::host
