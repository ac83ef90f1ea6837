// The viewer's controls that the window and the page share: key sequences and what
// follows from them (what the run and the platform are asked, the pause, the speed,
// the keys that reach the PC), the screenshots' names and pictures, and the overlay's
// lines and timing.
#include "host/controls.h"

#include <gtest/gtest.h>
#include <optional>

#include "pc/host_link.h"
#include "pc/pc.h"

namespace retrace::host {
namespace {

using namespace std::chrono_literals;

// The run and the platform as the controls see them: each call a word in `log`.
struct FakeHost : ControlTarget, RunRequests {
    // Tests compare the whole vector, so the order of the calls counts as well as which were made;
    // an extra entry logged by any override changes what the key table expects.
    std::vector<std::string> log;
    // The overlay test relies on this default: its first line, the sphere mapping title and
    // description, is looked up from this name.
    std::string screen = "runSphereMapping";
    // Null stands for a run that has shown no frame yet. The fake doesn't own the picture, so a
    // test must keep it alive while it sends keys.
    const Picture* picture = nullptr;
    bool isRecording = false;

    void requestNextScreen() override { log.push_back("next"); }
    void requestRestart() override { log.push_back("restart"); }
    void requestInterrupt() override { log.push_back("interrupt"); }
    // The text tells the two forms of a moment apart: a time is logged as "0:05.0", a frame as a
    // bare number such as "1" or "7500".
    void requestSeek(const SeekMoment& m) override {
        log.push_back("seek " + m.text());
        if (keepsSeeksPending) pending = m;
    }
    // A run that has not yet carried out the seek asked (a slow replay).
    bool keepsSeeksPending = false;
    // Nothing here clears it, so once a seek is kept it stays pending until a later one replaces
    // it.
    std::optional<SeekMoment> pending;
    // The pointer leads into the fake's own optional, so the next kept seek changes what it points
    // to.
    const SeekMoment* pendingSeek() const override { return pending ? &*pending : nullptr; }
    // Three starts but two names: the title is entered at 0 and again at 1030, which lets the
    // timeline test check that repeats become one mark. With a length of 10000, the start at 5000
    // falls exactly at 0.5.
    RunTimeline timeline() const override {
        return {{{"drawLineArtTitle", 0, true, "Line-art title"},
                 {"drawLineArtTitle", 1030, true, "Line-art title"},
                 {"runSphereMapping", 5000, true, "Sphere mapping"}},
                10000};
    }
    const std::string& currentScreen() const override { return screen; }
    void setXray(bool on) override {
        xrayOn = on;
        log.push_back(on ? "x-ray on" : "x-ray off");
    }
    bool xray() const override { return xrayOn; }
    bool xrayOn = false;
    const Picture* shownPicture() const override { return picture; }
    // The picture is made during the call, and its size goes into the log after the name, so one
    // entry checks both the naming and the scaling.
    void saveScreenshot(const std::string& name, std::function<RgbImage()> make) override {
        const RgbImage image = make();
        log.push_back(name + " " + std::to_string(image.width) + "x" +
                      std::to_string(image.height));
    }
    void toggleRecording() override {
        isRecording = !isRecording;
        log.push_back("record");
    }
    bool recording() const override { return isRecording; }
    std::string fullscreenRefusal;  // what the display says to fullscreen
    // The request is logged whether or not it is refused; the returned text is what the controls
    // put on the overlay.
    std::string toggleFullscreen() override {
        log.push_back("fullscreen");
        return fullscreenRefusal;
    }
    void stateChanged(Pc&) override { log.push_back("state"); }
};

// A PC, a fake host and the controls under test, wired together. Members are initialised in the
// order declared, so the host and the clock value must stay above the controls, which take both,
// and the unwatched host above the PC.
struct Rig {
    UnwatchedHost unwatched;
    Pc pc{unwatched, 0};
    FakeHost host;
    // Time moves only when a test adds to it, which makes the limits of 1999 ms against 2000 ms
    // exact.
    Controls::Clock::time_point now{};
    // The clock lambda holds this Rig's address, so a copied or moved Rig would go on reading the
    // time of the old one.
    Controls controls{host, false, false, [this] { return now; }};
    // The one fake plays both sides, the target given at construction and the run joined here.
    Rig() { controls.joined(host); }

    // Each event at a frame boundary of its own.
    void send(const std::vector<HostKeyEvent>& events) {
        for (const HostKeyEvent& e : events) {
            controls.push(e);
            controls.applyDueKeys(pc);
        }
    }
    // The words the PC's BIOS buffer holds, in the order typed.
    std::vector<uint16_t> typed() {
        // Reading takes the words out, so a second call returns only what was typed since the
        // first.
        std::vector<uint16_t> words;
        while (auto w = pc.takeTypedKey()) words.push_back(*w);
        return words;
    }
};

// The fields are filled by position, Shift then Ctrl then Alt; reordering them in KeyModifiers
// would still compile and silently change the keys tested.
const KeyModifiers kNone{}, kShift{true}, kCtrl{false, true}, kAlt{false, false, true};

HostKeyEvent down(Key key, KeyModifiers mods = kNone) {
    return {key, true, mods, false};
}
// The last field marks the host's auto-repeat: the key is still down and this is no new press.
HostKeyEvent held(Key key) {
    return {key, true, kNone, true};
}
// A release carries no modifiers, even after Ctrl+R, so the controls have to match it to its press
// by the key alone.
HostKeyEvent up(Key key) {
    return {key, false, kNone, false};
}

TEST(Controls, KeySequencesAndWhatFollows) {
    using V = std::vector<std::string>;
    using W = std::vector<uint16_t>;
    // One row is one key sequence with everything it should lead to. Rows are filled by position,
    // so a new column needs a value in each row.
    const struct {
        const char* what;
        std::vector<HostKeyEvent> keys;
        V log;
        bool paused;
        int speed;
        int steps;  // takeStep answers true this often
        // The high byte is the scan code and the low byte the character: 0x342E is key 0x34 with
        // '.', 0x2E.
        W typed;    // what reached the PC
    } cases[] = {
        {"Pause freezes", {down(Key::Pause), up(Key::Pause)}, {"state"}, true, 1, 0, {}},
        {"Pause again resumes",
         {down(Key::Pause), up(Key::Pause), down(Key::Pause)},
         {"state", "state"},
         false,
         1,
         0,
         {}},
        {"the host's repeat of Pause does nothing",
         {down(Key::Pause), held(Key::Pause), held(Key::Pause)},
         {"state"},
         true,
         1,
         0,
         {}},
        {"while paused, . steps, held at the repeat",
         {down(Key::Pause), down(Key::Period), up(Key::Period), down(Key::Period),
          held(Key::Period)},
         {"state"},
         true,
         1,
         3,
         {}},
        {"Pause forgets the steps not taken",
         {down(Key::Pause), down(Key::Period), down(Key::Pause), down(Key::Pause)},
         {"state", "state", "state"},
         true,
         1,
         0,
         {}},
        {"running, . is the PC's", {down(Key::Period)}, {}, false, 1, 0, {0x342E}},
        {"F10 held runs 8 times as fast",
         {down(Key::F10), held(Key::F10)},
         {"state"},
         false,
         8,
         0,
         {}},
        {"F10 let go, speed 1 again",
         {down(Key::F10), up(Key::F10)},
         {"state", "state"},
         false,
         1,
         0,
         {}},
        {"PgDn asks for the next screen and resumes",
         {down(Key::Pause), down(Key::PageDown)},
         {"state", "next", "state"},
         false,
         1,
         0,
         {}},
        {"PgUp restarts the screen",
         {down(Key::PageUp), held(Key::PageUp)},
         {"restart"},
         false,
         1,
         0,
         {}},
        {"F11, Alt+Enter and Alt+keypad Enter: fullscreen",
         {down(Key::F11), held(Key::F11), down(Key::Enter, kAlt), down(Key::KeypadEnter, kAlt)},
         {"fullscreen", "fullscreen", "fullscreen"},
         false,
         1,
         0,
         {}},
        {"Enter without Alt is the PC's", {down(Key::Enter)}, {}, false, 1, 0, {0x1C0D}},
        {"Ctrl+R records; R is the PC's",
         {down(Key::R, kCtrl), up(Key::R), down(Key::R)},
         {"record"},
         false,
         1,
         0,
         {0x1372}},
        {"Ctrl+C ends the run as an interrupt; C is the PC's",
         {down(Key::C, kCtrl), up(Key::C), down(Key::C)},
         {"interrupt"},
         false,
         1,
         0,
         {0x2E63}},
        {"F3 turns the x-ray view on and off, and never reaches the PC",
         {down(Key::F3), up(Key::F3), down(Key::F3)},
         {"x-ray on", "x-ray off"},
         false,
         1,
         0,
         {}},
        {"Right and Left seek 5 s, with Shift 30 s, back before the start to the first "
         "frame; Home to it; no arrow reaches the PC",
         {down(Key::Right), down(Key::Right, kShift), down(Key::Left), down(Key::Left, kShift),
          down(Key::Home), up(Key::Home)},
         {"seek 0:05.0", "seek 0:30.0", "seek 1", "seek 1", "seek 1"},
         false,
         1,
         0,
         {}},
        {"a seek while paused stays paused",
         {down(Key::Pause), down(Key::Right)},
         {"state", "seek 0:05.0"},
         true,
         1,
         0,
         {}},
        {"a control's release never reaches the PC, a key's press does",
         {down(Key::F12), up(Key::F12), down(Key::A), up(Key::A)},
         {},
         false,
         1,
         0,
         {0x1E61}},
    };
    for (const auto& c : cases) {
        // A new Rig for each row, so that a pause or a held key left by one row can't reach the
        // next.
        Rig rig;
        rig.send(c.keys);
        EXPECT_EQ(rig.host.log, c.log) << c.what;
        EXPECT_EQ(rig.controls.paused(), c.paused) << c.what;
        EXPECT_EQ(rig.controls.speed(), c.speed) << c.what;
        // Counting uses the steps up. In the stepping row two presses and one repeat give 3; the
        // loop ends only because takeStep turns false once they are spent.
        int steps = 0;
        while (rig.controls.takeStep()) ++steps;
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_EQ(rig.typed(), c.typed) << c.what;
    }
}

// Focus can go while keys are down, and their releases then never arrive. focusLost has to make up
// for both kinds: the Shift the PC holds and the F10 the controls hold.
TEST(Controls, LosingTheKeyboardLetsGoOfHeldKeysAndFastForward) {
    Rig rig;
    rig.send({down(Key::F10), down(Key::LeftShift)});
    rig.controls.push(up(Key::LeftShift));  // lost with the keyboard: never delivered
    rig.controls.focusLost(rig.pc);
    EXPECT_EQ(rig.controls.speed(), 1);
    // A break code is the make code with the top bit set: 0x2A for the left Shift becomes 0xAA.
    EXPECT_EQ(rig.pc.in(0x60), 0xAA);  // the break code of the left Shift
    // The F10 press has already logged a state change. Clearing it leaves only what the late F10
    // release adds, which must be nothing, since the speed is already back to 1.
    rig.host.log.clear();
    rig.controls.applyDueKeys(rig.pc);
    rig.send({up(Key::F10)});
    EXPECT_TRUE(rig.host.log.empty());
}

TEST(Controls, ScreenshotsAreNamedByFrameAndCutAsShown) {
    Rig rig;
    rig.send({down(Key::F12)});
    EXPECT_TRUE(rig.host.log.empty()) << "no frame shown yet";

    Picture picture;
    picture.width = 360;
    picture.height = 228;
    // Two dots to a pixel make the dots picture 360 * 2 = 720 wide and leave its 228 lines as they
    // are, borders included. The plain screenshot is scaled to a 4:3 shape instead, 1280x960.
    picture.dotsPerPixel = 2;
    picture.borderLeft = 20;
    picture.borderTop = 14;
    picture.frameNumber = 1234;
    picture.pixels.assign(360 * 228, packRgb6(63, 0, 0));
    picture.lineVersions.assign(228, 0);
    rig.host.picture = &picture;
    // The leading release ends the F12 press sent before there was a picture.
    rig.send({up(Key::F12), down(Key::F12), up(Key::F12), down(Key::F12, kShift)});
    EXPECT_EQ(rig.host.log, (std::vector<std::string>{"retrace-frame-001234.png 1280x960",
                                                      "retrace-frame-001234-dots.png 720x228"}));
}

TEST(Controls, FileNames) {
    // Six digits are a minimum, not a limit: 7 is padded to 000007, while 1234567 keeps all seven.
    EXPECT_EQ(screenshotName(7, false), "retrace-frame-000007.png");
    EXPECT_EQ(screenshotName(1234567, true), "retrace-frame-1234567-dots.png");
    std::tm started{};
    // std::tm counts years from 1900 and months from 0, so month 0 must come out as 01 in the
    // name.
    started.tm_year = 2027 - 1900;
    started.tm_mon = 0;
    started.tm_mday = 2;
    started.tm_hour = 4;
    started.tm_min = 5;
    started.tm_sec = 6;
    EXPECT_EQ(recordingName(started, "webm"), "retrace-20270102-040506.webm");
}

// --help and the manual list the keys from the controls' help lines: a control bound to
// a key and left out of them would be a key nobody is told of.
TEST(Controls, EveryBoundControlIsInTheHelp) {
    EXPECT_TRUE(controlsWithoutHelp().empty());
}

TEST(Controls, TheOverlayShowsForTwoSecondsAfterAControlAndANoticeForFour) {
    Rig rig;
    EXPECT_TRUE(rig.controls.overlayLines().empty());
    const std::string keysLine =
        "Esc skip  Pause freeze  . step  Left/Right 5 s, Shift 30 s  Home start  PgUp restart  "
        "PgDn next  F10 fast  F11 full  F12 shot  Ctrl+R record  F3 x-ray";
    rig.send({down(Key::Pause)});
    EXPECT_EQ(rig.controls.overlayLines(),
              (std::vector<std::string>{"Sphere mapping  a glass ball over a plasma  [paused]",
                                        keysLine}));
    rig.now += 1999ms;
    EXPECT_EQ(rig.controls.overlayLines().size(), 2u);
    // The limit itself is already outside: shown at 1999 ms, gone at 2000 ms.
    rig.now += 1ms;
    EXPECT_TRUE(rig.controls.overlayLines().empty());

    rig.send({down(Key::A)});
    EXPECT_TRUE(rig.controls.overlayLines().empty()) << "the PC's keys show nothing";

    // Set directly rather than with Ctrl+R, since a control key would bring up the overlay by
    // itself and hide whether the notice does.
    rig.host.isRecording = true;
    rig.controls.notice("this browser cannot record video");
    rig.now += 3999ms;
    // The notice takes the place of the line of keys. The pause from the start of the test still
    // holds, so both states are listed.
    EXPECT_EQ(rig.controls.overlayLines(),
              (std::vector<std::string>{
                  "Sphere mapping  a glass ball over a plasma  [paused]  [recording]",
                  "this browser cannot record video"}));
    rig.now += 1ms;
    EXPECT_TRUE(rig.controls.overlayLines().empty());
}

// A display that cannot go fullscreen says so on the overlay, whichever key asked.
TEST(Controls, FullscreenThatTheDisplayRefusesIsSaid) {
    for (const HostKeyEvent& key : {down(Key::F11), down(Key::Enter, kAlt)}) {
        Rig rig;
        rig.host.fullscreenRefusal = "fullscreen: the display did not take it";
        rig.send({key});
        const auto lines = rig.controls.overlayLines();
        // Stops the test here if the notice is absent, because the next line indexes the second
        // entry.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "fullscreen: the display did not take it");
    }
}

TEST(Controls, TheTitleSaysWhatTheRunIsDoing) {
    Rig rig;
    EXPECT_STREQ(rig.controls.title(), "Retrace");
    rig.send({down(Key::F10)});
    EXPECT_STREQ(rig.controls.title(), "Retrace (fast forward)");
    // F10 has not been let go, so this also checks that the pause wins over fast forward in the
    // title.
    rig.send({down(Key::Pause)});
    EXPECT_STREQ(rig.controls.title(), "Retrace (paused: Pause resumes, . steps)");
}

TEST(Controls, TheTimelineShowsWhileThePointerIsOverItAndTwoSecondsAfterASeek) {
    Rig rig;
    EXPECT_FALSE(rig.controls.timeline(2500));
    rig.controls.pointerOverTimeline(true);
    const auto view = rig.controls.timeline(2500);
    ASSERT_TRUE(view);
    // A mark and a name at each screen's start; the title's second pass is the title.
    ASSERT_EQ(view->marks.size(), 2u);
    EXPECT_EQ(view->marks[0].label, "Line-art title");
    EXPECT_EQ(view->marks[0].at, 0.0);
    EXPECT_EQ(view->marks[1].label, "Sphere mapping");
    EXPECT_EQ(view->marks[1].at, 0.5);
    // Frame 2500 of 10000.
    EXPECT_EQ(view->position, 0.25);
    rig.controls.pointerOverTimeline(false);
    EXPECT_FALSE(rig.controls.timeline(2500));

    // A place on the bar becomes a frame, 0.75 * 10000 = 7500, whereas the arrow keys ask for a
    // time.
    rig.controls.seekToTimeline(0.75);
    EXPECT_EQ(rig.host.log, (std::vector<std::string>{"seek 7500"}));
    rig.now += 1999ms;
    EXPECT_TRUE(rig.controls.timeline(7500));
    rig.now += 1ms;
    EXPECT_FALSE(rig.controls.timeline(7500));
    rig.send({down(Key::Left)});
    EXPECT_TRUE(rig.controls.timeline(7500));
}

// Seek keys pressed faster than the run carries the seeks out add up: four steps of
// 30 s on are 2 minutes on, and 5 s back from there is 1:55.0.
TEST(Controls, SeekStepsAskedBeforeTheLastIsCarriedOutAddUp) {
    Rig rig;
    // Without this each step would count from the frame shown, and four presses would all ask for
    // 0:30.0.
    rig.host.keepsSeeksPending = true;
    for (int i = 0; i < 4; ++i) rig.send({down(Key::Right, kShift)});
    rig.send({down(Key::Left)});
    EXPECT_EQ(rig.host.log, (std::vector<std::string>{"seek 0:30.0", "seek 1:00.0", "seek 1:30.0",
                                                      "seek 2:00.0", "seek 1:55.0"}));
    // Home replaces the pending 1:55.0 instead of adding to it, so the Right after it counts from
    // the start and gives 0:05.0, not 2:00.0.
    rig.send({down(Key::Home), down(Key::Right)});
    EXPECT_EQ(rig.host.log.back(), "seek 0:05.0");
}

}  // namespace
}  // namespace retrace::host
