// The screens by name: every option that takes one accepts the same names in any case
// and the short forms, an unknown one lists them, and the running times the listing
// and the progress line give are the ones the whole sequence takes.
#include "host/screen_names.h"

#include <gtest/gtest.h>

#include "driver/sequence.h"
#include "tests/support/run_program.h"
#include "tests/support/trace.h"

namespace retrace::host {
namespace {

using testing::readFile;
using testing::runRetrace;

TEST(ScreenNames, EveryScreenOfTheDriverIsListedInItsOrder) {
    std::vector<std::string_view> listed;
    for (const auto& s : screens()) listed.push_back(s.name);
    EXPECT_EQ(listed, screenNames());
    const std::string listing = runRetrace("--list-screens").out;
    for (const auto& s : screens()) {
        EXPECT_NE(listing.find(std::string(s.name)), std::string::npos) << s.name;
        EXPECT_NE(listing.find(std::string(s.description)), std::string::npos) << s.name;
    }
    EXPECT_NE(listing.find("24.9 s"), std::string::npos) << listing;  // the sphere's 1745 frames
}

// The times the table gives are those of the replay's run of the whole sequence (whose
// trace the replay test holds to a real run).
TEST(ScreenNames, RunningTimesAreTheSequencesOwn) {
    const auto trace = testing::parseTrace(
        readFile(std::string(RETRACE_SOURCE_DIR) + "/tests/replay/sequence.trace"));
    ASSERT_FALSE(trace.empty());
    std::vector<std::pair<std::string, uint64_t>> entered, stretches;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].event != "enter") continue;
        const std::string name = trace[i].screen.substr(0, trace[i].screen.find('#'));
        entered.emplace_back(name, trace[i + 1].frame - trace[i].frame);
        for (std::size_t j = i + 1; j < trace.size(); ++j) {
            if (trace[j].event != "leave") {
                stretches.emplace_back(name, trace[j].frame - trace[i].frame);
                break;
            }
        }
    }
    std::vector<std::pair<std::string, uint64_t>> expected;
    for (const auto& s : sequenceStretches()) expected.emplace_back(s.screen, s.frames);
    EXPECT_EQ(stretches, expected);
    for (const auto& [name, frames] : entered) {
        const std::string& wanted = name;
        const auto it = std::find_if(screens().begin(), screens().end(),
                                     [&](const ScreenInfo& s) { return s.name == wanted; });
        ASSERT_NE(it, screens().end()) << name;
        EXPECT_EQ(it->frames, frames) << name;
    }
}

TEST(ScreenNames, AnyCaseFullShortOrWithoutTheVerb) {
    const struct {
        const char* typed;
        const char* name;  // null: no screen
    } cases[] = {
        {"runMapWalk", "runMapWalk"},
        {"walk", "runMapWalk"},
        {"RUNMAPWALK", "runMapWalk"},
        {"MapWalk", "runMapWalk"},
        {"sphere", "runSphereMapping"},
        {"sphere-mapping", "runSphereMapping"},
        {"copper", "runHiddenPart"},
        {"Copper", "runHiddenPart"},
        {"any-key", "runAnyKeyScreen"},
        {"introtext", "introText"},
        {"3D", "runObjectShow"},
        {"caption", "drawWavyCaption"},
        {"walks", nullptr},
        {"", nullptr},
        {"run", nullptr},
        {"-", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = resolveScreen(c.typed);
        if (c.name) {
            EXPECT_EQ(got.value_or("(none)"), c.name) << c.typed;
        } else {
            EXPECT_FALSE(got) << c.typed << " -> " << *got;
        }
    }
}

// Through the program: every option that takes a screen resolves it the same way,
// and an unknown one, wherever it stands, is refused with the list of the names.
TEST(ScreenNames, EveryOptionTakesThemAndAnUnknownOneListsThem) {
    const struct {
        const char* args;
        const char* entered;
    } good[] = {
        {"--screen walk", "runMapWalk"},
        {"--screen SPHERE", "runSphereMapping"},
        {"--screen Copper --keys 'COPPER+3:Esc'", "runHiddenPart"},
        {"--from TITLE", "drawLineArtTitle"},
        {"--keys 'Title+3:escape'", "drawLineArtTitle"},
        {"--checksums /dev/null --checksum-frames 'title+2'", "drawLineArtTitle"},
    };
    for (const auto& c : good) {
        const auto r = runRetrace(std::string("--headless --frames 4 --trace - ") + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_NE(r.out.find(std::string("\"enter\",\"screen\":\"") + c.entered + "\""),
                  std::string::npos)
            << c.args << ": " << r.out;
    }
    for (const char* bad : {"--screen walkies", "--from nowhere", "--keys 'nowhere+5:esc'",
                            "--checksums /dev/null --checksum-frames 'nowhere+5'"}) {
        const auto r = runRetrace(std::string("--headless --frames 4 ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        for (const char* listed : {"runMapWalk (walk)", "runHiddenPart (hidden)", "introText"})
            EXPECT_NE(r.err.find(listed), std::string::npos) << bad << ": " << r.err;
    }
}

// The caption draws in one frame and returns; alone, the driver's wait after it holds
// it on screen as the sequence does.
TEST(ScreenNames, TheCaptionAloneIsHeldForItsWait) {
    const auto r = runRetrace("--headless --screen caption --trace -");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = testing::parseTrace(r.out);
    ASSERT_FALSE(trace.empty());
    EXPECT_GE(trace.back().frame - trace.front().frame, 140u) << r.out;
}

}  // namespace
}  // namespace retrace::host
