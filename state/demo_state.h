#pragma once
// What the demo shares between its screens: the display services (skip state,
// palettes, cursor, files, random generator) and the tables the driver creates for
// the intro, the 3D show and the pixel effects. Screens take it by reference.
//
// The tables are only named here: a screen includes the header of the tables it
// uses, so a change to one of them rebuilds only the screens that read it, and no
// screen depends on the driver that calls it.
#include <functional>
#include <memory>

#include "runtime/services.h"
#include "state/screen_observer.h"
#include "state/screen_watch.h"

namespace retrace {

struct GlyphFont;
struct IntroPages;
struct WaveTables;
struct ObjectShowState;

struct Demo {
    explicit Demo(DisplayServices& displayServices);
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    DisplayServices& services;
    Pc& pc() { return services.pc; }

    GlyphFont& glyphs() { return *glyphs_; }           // created before the intro, kept to the end
    IntroPages& introPages() { return *introPages_; }  // filled before the intro
    WaveTables& waves() { return *waves_; }            // waveA / waveB scratch tables
    std::unique_ptr<ObjectShowState> show;             // created right before the 3D show
    ScreenObserver* observer = nullptr;                // told of each screen; none by default
    ScreenWatch watch;                                 // the running screen's state, for watchers

    // Called at the top of a screen loop that keeps nothing on the stack between its
    // frames (the 3D show's), where a run can be taken up again later; may be empty.
    std::function<void()> loopTop;

  private:
    std::unique_ptr<GlyphFont> glyphs_;
    std::unique_ptr<IntroPages> introPages_;
    std::unique_ptr<WaveTables> waves_;
};

}  // namespace retrace
