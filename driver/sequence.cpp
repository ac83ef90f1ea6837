// The demo driver.
//
// The sequence is a table: each entry is one screen routine, with the driver's own
// steps before it (its preparation) and after it (the waits, fades, clears and
// skip-state resets that follow it). Played in full, the entries run one after the
// other; a jump to a screen (--screen, --from) first puts the PC in the state that the
// screens before it would have left, then plays from the entry's preparation on.
#include "driver/sequence.h"

#include <algorithm>

#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "effects/zoom_distort.h"
#include "object3d/object_show.h"
#include "pc/host_link.h"
#include "rasterbars/hidden_part.h"
#include "raycaster/map_walk.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "screens/any_key_screen.h"
#include "screens/line_art_title.h"
#include "screens/wavy_caption.h"
#include "text/glyph_font.h"
#include "text/intro_text.h"

namespace retrace {

namespace {

using Step = void (*)(Demo&);

struct SequenceEntry {
    std::string_view name;
    // Frames from the screen's enter to the next entry's (the driver's steps after it
    // included) in the run that ScreenInfo::frames describes.
    uint64_t frames;
    Step prepare;  // the driver's steps right before the screen
    Step run;
    Step finish;  // the driver's steps right after it
    // A screen that draws in one frame and returns: run alone, it is held on screen
    // by the driver's steps after it, or it would be gone before anyone saw it.
    bool heldByFinish = false;
    // The screen's loop, for a run taken up again at its top; null for the screens
    // that keep their loop's state on the stack.
    Step resume = nullptr;
};

void nothing(Demo&) {}
void resetSkip(Demo& d) {
    d.services.skipState = SkipState::Running;
}

// The fill of the whole screen with colour 255; its corner lies one beyond the screen.
void fillWhite(Demo& d) {
    filledBox(d.services, 0, 0, 320, 200, 255);
}

// Steps 12 to 16: the palettes and glyph tables, the black screen, the font, the pages.
void prepareIntro(Demo& d) {
    setLayerPalettes(d.services, d.services.savedPalette, d.services.targetPalette);
    readPalette(d.services);
    fadeToColour(d.services, 0, 255, 1, 0, 0, 0);
    loadGlyphFont(d);
    fillIntroPages(d);
    clearScreen(d.services);
}

const std::vector<SequenceEntry>& sequence() {
    static const std::vector<SequenceEntry> entries{
        {"drawLineArtTitle", 1030, nothing, [](Demo& d) { drawLineArtTitle(d, 15); },
         [](Demo& d) { waitFrames(d.services, 140); }},
        {"drawLineArtTitle", 890, nothing, [](Demo& d) { drawLineArtTitle(d, 0); },
         [](Demo& d) { clearScreen(d.services); }},
        {"runAnyKeyScreen", 884, nothing, runAnyKeyScreen, nothing},
        {"drawWavyCaption", 140, nothing, drawWavyCaption,
         [](Demo& d) {
             waitFrames(d.services, 140);
             resetSkip(d);
         },
         true},
        // The intro's preparation is part of it: its first fade already polls.
        {"introText", 4065, nothing,
         [](Demo& d) {
             prepareIntro(d);
             runIntroText(d);
         },
         [](Demo& d) {
             resetSkip(d);
             fillWhite(d);
         }},
        {"runSphereMapping", 1745, nothing, runSphereMapping, resetSkip},
        {"runZoomDistort", 2009, nothing, runZoomDistort,
         [](Demo& d) {
             resetSkip(d);
             readPalette(d.services);
             fadeToColour(d.services, 0, 255, 31, 0, 0, 0);
         }},
        {"runColouredLights", 1179, [](Demo& d) { clearScreen(d.services); }, runColouredLights,
         resetSkip},
        {"runObjectShow", 12561, prepareObjectShow, runObjectShow,
         [](Demo& d) {
             resetSkip(d);
             d.waves().waveA.fill(0);
             d.waves().waveB.fill(0);
         },
         false, playObjectShow},
        {"runCircleBlobs", 1889, nothing, runCircleBlobs, resetSkip},
        {"runPlasmaInBlobs", 2799, [](Demo& d) { clearScreen(d.services); }, runPlasmaInBlobs,
         resetSkip},
        {"runMapWalk", 5265,
         [](Demo& d) {
             fillWhite(d);
             setGradient(d.services, 0, 255, 0, 0, 0, 63, 63, 63);
         },
         runMapWalk,
         [](Demo& d) {
             readPalette(d.services);
             fadeToColour(d.services, 0, 255, 255, 0, 0, 0);
         }},
    };
    return entries;
}

// `entered`: the run is taken up again inside the screen, entered long ago.
void callScreen(Demo& d, std::string_view name, Step run, bool entered = false) {
    if (d.observer && !entered) {
        d.observer->screenEntered(name, d.pc().framesCompleted(), d.services.randomSeed,
                                  static_cast<int>(d.services.skipState));
    }
    run(d);
    if (d.observer) {
        d.observer->screenLeft(name, d.pc().framesCompleted(),
                               static_cast<int>(d.services.skipState));
    }
}

std::size_t findEntry(std::string_view name, int occurrence = 1) {
    const auto& entries = sequence();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name && --occurrence <= 0) return i;
    }
    return entries.size();
}

// What the screens before `entry` leave behind that the later ones rely on: past the
// intro, the layer palettes in savedPalette and an all-white DAC.
void stateBefore(Demo& d, std::size_t entry) {
    if (entry <= findEntry("introText")) return;
    setLayerPalettes(d.services, d.services.savedPalette, d.services.targetPalette);
    d.services.pc.out(port::dacWriteIndex, 0);
    for (int i = 0; i < 256 * 3; ++i) d.services.pc.out(port::dacData, 63);
    fillWhite(d);
}

}  // namespace

const std::vector<std::string_view>& sequenceEntryNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const auto& e : sequence()) n.push_back(e.name);
        return n;
    }();
    return names;
}

const std::vector<SequenceStretch>& sequenceStretches() {
    static const std::vector<SequenceStretch> stretches = [] {
        std::vector<SequenceStretch> out;
        for (const auto& e : sequence()) out.push_back({e.name, e.frames});
        return out;
    }();
    return stretches;
}

const std::vector<std::string_view>& screenNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n{"runHiddenPart"};
        for (const auto& e : sequence()) {
            if (std::find(n.begin(), n.end(), e.name) == n.end()) n.push_back(e.name);
        }
        return n;
    }();
    return names;
}

bool selectsHiddenPart(const DisplayServices& services) {
    return commandTail(services) == "-COPPER";
}

void runDemo(Demo& demo, const SequenceOptions& options) {
    DisplayServices& services = demo.services;
    const auto& entries = sequence();
    std::size_t first = 0;
    bool inScreen = false;
    if (options.resume) {
        restoreRun(*options.resume, demo);
        first = options.resume->entry;
        inScreen = options.resume->inScreen;
    } else {
        seedRandom(services, clockSeconds(services));
        const std::string& jump =
            !options.onlyScreen.empty() ? options.onlyScreen : options.fromScreen;
        if (jump == "runHiddenPart" || (jump.empty() && selectsHiddenPart(services))) {
            // The hidden part begins in the text mode the program started in.
            callScreen(demo, "runHiddenPart", runHiddenPart);
            setMode(services, VideoMode::Text80x25);
            return;
        }
        setMode(services, VideoMode::Vga320x200x256);
        if (!jump.empty()) {
            first = findEntry(jump, options.occurrence);
            stateBefore(demo, first);
        }
    }
    for (std::size_t i = first; i < entries.size(); ++i) {
        const SequenceEntry& e = entries[i];
        demo.loopTop = nullptr;
        if (options.checkpoint && e.resume)
            demo.loopTop = [&, i] { options.checkpoint(demo, i, true); };
        if (inScreen) {
            inScreen = false;
            callScreen(demo, e.name, e.resume, true);
        } else {
            if (options.checkpoint) options.checkpoint(demo, i, false);
            e.prepare(demo);
            callScreen(demo, e.name, e.run);
        }
        demo.loopTop = nullptr;
        if (!options.onlyScreen.empty()) {
            if (e.heldByFinish) e.finish(demo);
            break;
        }
        e.finish(demo);
    }
    setMode(services, VideoMode::Text80x25);
}

}  // namespace retrace
