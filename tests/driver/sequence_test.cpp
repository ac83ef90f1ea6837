// The demo sequence: order, the driver's waits and skip resets, the hidden part choice.
#include <gtest/gtest.h>

#include "driver/sequence.h"
#include "runtime/pacing.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

// Compared whole with the recorded entries, so a screen added, dropped or moved fails the test.
// The title is listed twice because it is entered twice, which is why findEvent takes an
// occurrence.
const std::vector<std::string> kFullSequence{
    "drawLineArtTitle", "drawLineArtTitle", "runAnyKeyScreen",  "drawWavyCaption",
    "introText",        "runSphereMapping", "runZoomDistort",   "runColouredLights",
    "runObjectShow",    "runCircleBlobs",   "runPlasmaInBlobs", "runMapWalk"};

// Returns the occurrence-th event, counted from 1, with this name and direction, or null when
// there are fewer. The pointer leads into rig.host.screens, so it must not outlive the rig, and
// callers assert on it before reading a frame.
const testing::ScreenEvent* findEvent(const Rig& rig, const std::string& name, bool enter,
                                      int occurrence = 1) {
    for (const auto& e : rig.host.screens) {
        // The countdown stands last in the condition so that only matching events use it up: for
        // occurrence 2 the first match lowers it to 1 and the second to 0.
        if (e.name == name && e.enter == enter && --occurrence == 0) return &e;
    }
    return nullptr;
}

// Escape tapped right after each screen starts: every screen, in order, ends early.
TEST(Sequence, PlaysEveryScreenInOrderAndEndsInTextMode) {
    Rig rig(VideoMode::Text80x25);
    // The key times are relative to the frame at which the screen was entered, so one handler
    // serves every screen however long the earlier ones ran.
    rig.host.onEnter = [&](std::string_view, uint64_t frame) {
        rig.host.pressKey(frame + 2, frame + 4, 0x01, 0x1B);
    };
    runDemo(rig.demo);
    EXPECT_EQ(rig.host.enteredScreens(), kFullSequence);
    EXPECT_EQ(rig.pc.mode(), VideoMode::Text80x25);
    // The driver resets the skip state before every screen from the intro on, except
    // that an Escape seen in the fade before the coloured lights carries into them.
    for (const auto& e : rig.host.screens) {
        if (!e.enter) continue;
        const bool reset = e.name != "drawLineArtTitle" && e.name != "runAnyKeyScreen" &&
                           e.name != "drawWavyCaption" && e.name != "runColouredLights";
        if (reset) {
            EXPECT_EQ(e.skip, 0) << e.name;
        }
    }
}

TEST(Sequence, DriverWaitsBetweenTheOpeningScreens) {
    Rig rig(VideoMode::Text80x25);
    rig.host.onEnter = [&](std::string_view name, uint64_t frame) {
        // Space rather than Escape, so that leaving this screen does not mark the demo as skipped
        // and shorten the wait after the caption.
        if (name == "runAnyKeyScreen") rig.host.pressKey(frame + 2, frame + 4, 0x39, ' ');
        // The titles, the caption and the intro get no key, which leaves both measured waits at
        // full length; the later screens are cut short only to keep the run brief.
        if (name != "runAnyKeyScreen" && name != "drawLineArtTitle" && name != "drawWavyCaption" &&
            name != "introText") {
            rig.host.pressKey(frame + 2, frame + 4, 0x01, 0x1B);
        }
    };
    runDemo(rig.demo);
    // 140 frames after the first title, 140 after the caption.
    const auto* title1 = findEvent(rig, "drawLineArtTitle", false, 1);
    const auto* title2 = findEvent(rig, "drawLineArtTitle", true, 2);
    ASSERT_TRUE(title1 && title2);
    EXPECT_EQ(title2->frame - title1->frame, 140u);
    const auto* caption = findEvent(rig, "drawWavyCaption", false);
    const auto* intro = findEvent(rig, "introText", true);
    ASSERT_TRUE(caption && intro);
    EXPECT_EQ(intro->frame - caption->frame, 140u);
    EXPECT_EQ(intro->skip, 0);
}

TEST(Sequence, EscapeHeldFromTheStartCutsTheOpeningWaitsToOneFrame) {
    Rig rig(VideoMode::Text80x25);
    // Only the make code is sent and no release follows, so Escape stays down through the opening.
    rig.pc.keyEvent(0x01);
    rig.host.quitAfterFrames = 3000;
    // Only the opening is examined, so being stopped by the frame limit is an accepted end; the
    // events recorded until then are still there to search.
    try {
        runDemo(rig.demo);
    } catch (const QuitRequest&) {
    }
    const auto* title1 = findEvent(rig, "drawLineArtTitle", false, 1);
    const auto* title2 = findEvent(rig, "drawLineArtTitle", true, 2);
    const auto* caption = findEvent(rig, "drawWavyCaption", false);
    const auto* intro = findEvent(rig, "introText", true);
    ASSERT_TRUE(title1 && title2 && caption && intro);
    EXPECT_EQ(title2->frame - title1->frame, 1u);
    EXPECT_EQ(intro->frame - caption->frame, 1u);
    EXPECT_EQ(intro->skip, 0);
    // The Escape seen during the opening is still set when this screen starts, whereas the intro
    // above begins with it cleared.
    EXPECT_EQ(findEvent(rig, "runAnyKeyScreen", true)->skip,
              static_cast<int>(SkipState::EscapeSeen));
}

TEST(Sequence, TheCommandTailChoosesTheHiddenPart) {
    // Leading blanks and letter case do not matter, but nothing may come before the option or
    // follow it: even one trailing blank turns it down.
    const struct {
        const char* tail;
        bool hidden;
    } cases[] = {{"-COPPER", true},   {"  -copper", true}, {"-CoPpEr", true}, {"-COPPER ", false},
                 {"-COPPERS", false}, {"COPPER", false},   {"", false},       {"x -copper", false}};
    for (const auto& c : cases) {
        Rig rig(VideoMode::Text80x25, RETRACE_SOURCE_DIR "/data", c.tail);
        EXPECT_EQ(selectsHiddenPart(rig.services), c.hidden) << c.tail;
    }
    Rig rig(VideoMode::Text80x25, RETRACE_SOURCE_DIR "/data", "-copper");
    rig.host.onEnter = [&](std::string_view, uint64_t frame) {
        // Four taps of Space, pressed 5, 15, 25 and 35 frames after the entry and each released
        // two frames later.
        for (int k = 0; k < 4; ++k)
            rig.host.pressKey(frame + 5 + 10 * k, frame + 7 + 10 * k, 0x39, ' ');
    };
    runDemo(rig.demo);
    // The hidden part replaces the sequence: no ordinary screen is entered before or after it.
    EXPECT_EQ(rig.host.enteredScreens(), std::vector<std::string>{"runHiddenPart"});
    EXPECT_EQ(rig.pc.mode(), VideoMode::Text80x25);
}

TEST(Sequence, OnlyOneScreenWhenAsked) {
    Rig rig(VideoMode::Text80x25);
    rig.host.onEnter = [&](std::string_view, uint64_t frame) {
        rig.host.pressKey(frame + 2, frame + 4, 0x01, 0x1B);
    };
    // The first option plays one screen alone; the second, used below, starts at the named screen
    // and carries on to the end, here the last two entries of kFullSequence.
    runDemo(rig.demo, SequenceOptions{"runCircleBlobs", ""});
    EXPECT_EQ(rig.host.enteredScreens(), std::vector<std::string>{"runCircleBlobs"});
    // A new rig keeps the first run's recorded screens out of the second comparison.
    Rig from(VideoMode::Text80x25);
    from.host.onEnter = [&](std::string_view, uint64_t frame) {
        from.host.pressKey(frame + 2, frame + 4, 0x01, 0x1B);
    };
    runDemo(from.demo, SequenceOptions{"", "runPlasmaInBlobs"});
    EXPECT_EQ(from.host.enteredScreens(),
              (std::vector<std::string>{"runPlasmaInBlobs", "runMapWalk"}));
}

}  // namespace
}  // namespace retrace
