// A link to a moment: the keys a watched run hands to a link (Session::linkKeys) take a
// run started at the moment with them (--at FRAME --keys ...) to the same picture, and
// that run plays on without a key of theirs left unreached.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/hash.h"
#include "host/keys.h"
#include "host/options.h"
#include "host/seek.h"
#include "host/session.h"
#include "host/sinks.h"
#include "pc/pc.h"
#include "support/fatal.h"
#include "tests/support/run_program.h"

namespace retrace {
namespace {

using host::FrameSink;
using host::Session;

// What a viewer does at the end of the frames it watches, counted from 1: a key typed
// (a character, held two frames), a seek, or the link copied (the run then ends).
struct Step {
    int turn;
    char type = 0;  // 27: Escape
    const char* seek = nullptr;
    bool link = false;
    bool tap = false;         // the key let go at once, at the same boundary
    bool awaitAhead = false;  // until the run played ahead is done
};

struct Copied {
    uint64_t frame = 0;
    std::string keys;
    std::string sums;     // framebuffer=... palette=... picture=...
    std::string entered;  // the screen the sinks were last told of
};

class Viewer : public FrameSink {
  public:
    Viewer(std::vector<Step> steps, Copied& copied, std::unique_ptr<host::AheadRun>* ahead)
        : steps_(std::move(steps)), copied_(copied), ahead_(ahead) {}
    void joined(Session& session) override { session_ = &session; }
    void screenEntered(std::string_view name, uint64_t) override {
        copied_.entered = std::string(name);
    }
    bool wantsPicture(uint64_t) override { return true; }
    void frameEnded(uint64_t frame, const Picture* picture, Pc& pc) override {
        ++turn_;
        for (auto it = releases_.begin(); it != releases_.end();) {
            if (it->first > turn_) {
                ++it;
                continue;
            }
            host::releaseKey(pc, it->second);
            it = releases_.erase(it);
        }
        for (const Step& s : steps_) {
            if (s.turn != turn_) continue;
            while (s.awaitAhead && ahead_ && *ahead_ && !(*ahead_)->done())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (s.type) {
                const auto key = s.type == 27 ? PcKey{0x01} : *host::pcKeyForCharacter(s.type);
                host::pressKey(pc, key, static_cast<uint16_t>(key.makeCode << 8 | s.type));
                if (s.tap) {
                    host::releaseKey(pc, key);
                } else {
                    releases_.emplace_back(turn_ + 2, key);
                }
            }
            if (s.seek) {
                host::SeekMoment m;
                ASSERT_EQ(host::parseSeekMoment(s.seek, m), "");
                session_->requestSeek(m);
            }
            if (s.link) {
                copied_.frame = frame;
                copied_.keys = session_->linkKeys(frame);
                uint8_t palette[768], *p = palette;
                for (const DacEntry& e : pc.dac()) {
                    *p++ = e.red;
                    *p++ = e.green;
                    *p++ = e.blue;
                }
                char line[160];
                std::snprintf(
                    line, sizeof line,
                    "framebuffer=%016" PRIx64 " palette=%016" PRIx64 " picture=%016" PRIx64,
                    host::hashBytes(pc.videoMemory(), 64000),
                    host::hashBytes(palette, sizeof palette), host::PictureHasher().hash(*picture));
                copied_.sums = line;
                throw QuitRequest{0};
            }
        }
    }

  private:
    std::vector<Step> steps_;
    Copied& copied_;
    Session* session_ = nullptr;
    std::unique_ptr<host::AheadRun>* ahead_;
    int turn_ = 0;
    std::vector<std::pair<int, PcKey>> releases_;
};

// The viewer's run, watched as a window's is (no keys of its own but `script`): the
// link it copied, and whether the run found a key of its script unreached.
Copied watch(const std::vector<Step>& steps, const std::string& script, const std::string& tail,
             bool& failed, int* playedAheadAgain = nullptr) {
    host::Options options;
    options.clockSeconds = 12 * 3600.0;
    options.keys = script;
    options.commandTail = tail;
    Session session(options, host::parseKeyScript(script).events);
    // With `playedAheadAgain`: played ahead on a thread as a window's run is, and again
    // from a screen's start after a viewer's key, counted there.
    std::unique_ptr<host::AheadRun> ahead;
    const std::filesystem::path data = RETRACE_SOURCE_DIR "/data";
    if (playedAheadAgain) {
        ahead = std::make_unique<host::AheadRun>(options, *options.clockSeconds, data);
        session.watchAhead(ahead.get());
        session.onLeftTheRunAhead([&](Session& s) {
            ++*playedAheadAgain;
            ahead = std::make_unique<host::AheadRun>(options, *options.clockSeconds, data,
                                                     host::AheadRun::Where::OwnThread, &s);
            s.watchAhead(ahead.get());
        });
    }
    Copied copied;
    session.addSink(std::make_unique<Viewer>(steps, copied, &ahead));
    Pc pc(session, *options.clockSeconds);
    host::PlayHooks hooks;
    hooks.checkpoint = [&](Demo& demo, std::size_t entry, bool inScreen) {
        session.checkpoint(demo, entry, inScreen);
    };
    host::playSession(session, pc, data, options, hooks);
    session.watchAhead(nullptr);
    session.onLeftTheRunAhead({});
    ahead.reset();
    session.finishSinks(pc.framesCompleted());
    failed = session.runFailed();
    return copied;
}

// The picture at the link's moment against a run taken there with its keys.
void expectTheSamePictureAt(const Copied& link) {
    const std::string frame = std::to_string(link.frame);
    const auto r =
        testing::runRetrace("--headless --quiet --clock 12:00:00.00 --at " + frame + " --keys '" +
                                link.keys + "' --checksums - --checksum-frames " + frame,
                            "link");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(link.sums), std::string::npos) << r.out << " for " << link.sums;
}

TEST(Link, ItsKeysTakeARunAtTheMomentToTheSamePictureAndThatRunPlaysOn) {
    // The clock's any-key screen starts at frame 1920, the hidden part's at 0.
    const struct {
        const char* what;
        std::vector<Step> steps;
        const char* keys;  // the link's
        const char* tail = "";
        const char* script = "";  // the viewer's run's own (a link's it was opened from)
    } cases[] = {
        {"a key typed on the way a seek back left behind is not the link's",
         {{1, 0, "runAnyKeyScreen+50"},
          {10, 'p'},  // ends the screen at its 59th frame
          {300, 0, "runAnyKeyScreen+20"},
          {400, 'q'},  // ends it at its 120th
          {900, 0, nullptr, true}},
         "runAnyKeyScreen+120:q+2"},
        {"the any-key screen still waiting at the moment waits in the run taken there",
         {{1, 0, "runAnyKeyScreen+100"}, {300, 0, nullptr, true}},
         "runAnyKeyScreen+399:space+2"},
        {"a key that goes down as the moment's frame begins is the link's",
         {{1, 0, "runAnyKeyScreen+50"}, {10, 'p'}, {11, 0, nullptr, true}},
         "runAnyKeyScreen+59:p+2"},
        {"an Escape let go at the boundary it went down at ends the screen as a key, no skip",
         {{1, 0, "runAnyKeyScreen+50"}, {10, 27, nullptr, false, true}, {400, 0, nullptr, true}},
         "runAnyKeyScreen+59:space+1"},
        {"the key a seek typed on its way is the link's",
         {{1, 0, "introText+10"}, {5, 0, nullptr, true}},
         "runAnyKeyScreen+210:space+2"},
        {"the hidden part's second phase waiting for its key",
         {{1, 0, "runHiddenPart+100"}, {20, 'k'}, {700, 0, nullptr, true}},
         "runHiddenPart+119:k+2",
         "-copper"},
        {"a key of the run's own script still to come is not the link's",
         {{1, 0, "runAnyKeyScreen+20"}, {100, 'q'}, {600, 0, nullptr, true}},
         "runAnyKeyScreen+119:q+2",
         "",
         "runAnyKeyScreen+33503:p+1"},
        {"one that came on the way is, timed from the screen it went down in",
         {{1, 0, "runAnyKeyScreen+20"}, {100, 'q'}, {600, 0, nullptr, true}},
         "runAnyKeyScreen+119:q+2,drawWavyCaption+56:p+1",
         "",
         "2378:p+1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool failed = false;
        const Copied link = watch(c.steps, c.script, c.tail, failed);
        // (The run ended before the key its own script has still to come.)
        EXPECT_EQ(failed, std::string(c.script).find("33503") != std::string::npos);
        EXPECT_EQ(link.keys, c.keys);
        const std::string frame = std::to_string(link.frame);
        // Taken there, and on to the end (the hidden part waits for the viewer's key:
        // some frames on).
        const auto r = testing::runRetrace(
            "--headless --quiet --clock 12:00:00.00 --at " + frame + " --keys '" + link.keys +
                "' --checksums - --checksum-frames " + frame +
                (*c.tail ? " --frames " + std::to_string(link.frame + 100) + " -- " + c.tail
                         : std::string()),
            "link");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(link.sums), std::string::npos) << r.out << " for " << link.sums;
    }
}

TEST(PlayedAhead, AfterAViewersKeyItPlaysAgainFromTheNextScreenAndAFarSeekIsExact) {
    // The key ends the any-key screen at another frame than the run played ahead typed
    // its own: from the caption on, the run played ahead again is this run's.
    bool failed = false;
    int again = 0;
    const Copied link = watch({{1, 0, "runAnyKeyScreen+50"},
                               {10, 'p'},
                               {700, 0, "runMapWalk+3000", false, false, true},
                               {710, 0, nullptr, true}},
                              "", "", failed, &again);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(link.keys, "runAnyKeyScreen+59:p+2");
    expectTheSamePictureAt(link);
}

TEST(PlayedAhead, ASeekThatTypesTheAnyKeyScreensKeyWhenTheRunAheadDidStaysOnItsCourse) {
    // On the way to the intro's end the seek types the any-key screen's key 210 frames
    // in, as the run played ahead does: the sphere's start is on the course played
    // ahead, whose states serve a far seek, with no run ahead again.
    bool failed = false;
    int again = 0;
    const Copied link = watch({{1, 0, "introText+4000"},
                               {300, 0, "runMapWalk+3000", false, false, true},
                               {310, 0, nullptr, true}},
                              "", "", failed, &again);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(link.keys, "runAnyKeyScreen+210:space+2");
    expectTheSamePictureAt(link);
}

TEST(Link, AKeyOfTheScriptReachedOnceIsReachedThoughASeekWentBackOverIt) {
    bool failed = false;
    watch({{1, 0, "runAnyKeyScreen+100"}, {5, 0, "runAnyKeyScreen+10"}, {10, 0, nullptr, true}},
          "runAnyKeyScreen+50:space", "", failed);
    EXPECT_FALSE(failed);
}

}  // namespace
// A seek back into a screen that the run has been past tells the viewer that screen is
// on, as the page's bar names it: here the title, after a seek on into the intro.
TEST(Link, ASeekBackIntoAScreenLeftBeforeNamesThatScreen) {
    bool failed = false;
    const Copied c =
        watch({{1, 0, "introText+10"}, {5, 0, "drawLineArtTitle+100"}, {10, 0, nullptr, true}}, "",
              "", failed);
    EXPECT_EQ(c.entered, "drawLineArtTitle");
}

}  // namespace retrace
