// explain_screens: the pictures and tables of the guided tour (docs/screens/), made
// by the program from its own state: each screen run headless with a fixed clock and
// looked at from a host that keeps what it wants, and the screens' tables built by
// their own routines.
//
//   explain_screens DATA_DIR OUT_DIR            OUT/img/*.png and OUT/csv/*.csv
//   explain_screens DATA_DIR OUT_DIR --timing   OUT/timing/*.csv: host cost per frame
//
// Everything under img/ and csv/ depends only on the program and its data, so a test
// makes it again and compares; the timing files measure the machine that runs them
// and are made only on purpose (make docs). The plots are drawn from the CSV files by
// docs/screens/plots.gp.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/sequence.h"
#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "effects/wave_tables.h"
#include "effects/zoom_distort.h"
#include "host/capture/png.h"
#include "object3d/object_file.h"
#include "object3d/object_show.h"
#include "object3d/renderer.h"
#include "pc/adapter_font.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "pc/picture.h"
#include "rasterbars/hidden_part.h"
#include "raycaster/map_file.h"
#include "raycaster/movement.h"
#include "raycaster/view.h"
#include "raycaster/walk_state.h"
#include "runtime/dos.h"
#include "runtime/files.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/services.h"
#include "screens/line_art_title.h"
#include "state/demo_state.h"
#include "state/show_state.h"
#include "support/fatal.h"

namespace {

using namespace retrace;
namespace fs = std::filesystem;

constexpr double kClock = 12 * 3600.0;    // 12:00:00.00, as the README's examples run
constexpr long kIntroLayersFrame = 1400;  // page 1 shown, page 2 drawn into the other bits

// --- Images ----------------------------------------------------------------------

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
};

struct Image {
    Image(int width, int height, Colour background = {})
        : w(width), h(height), rgb(static_cast<std::size_t>(width) * height * 3) {
        fill(background);
    }
    int w, h;
    std::vector<uint8_t> rgb;

    void set(int x, int y, Colour c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    Colour at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
    void fill(Colour c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, c);
    }
    void box(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, c);
    }
    void paste(const Image& src, int x0, int y0) {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) set(x0 + x, y0 + y, src.at(x, y));
    }
};

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kPaper{24, 24, 32};
constexpr Colour kInk{220, 220, 220};

Colour fromRgb6(Rgb6 c) {
    return {expand6to8(red6(c)), expand6to8(green6(c)), expand6to8(blue6(c))};
}
Colour fromDac(const DacEntry& e) {
    return {expand6to8(e.red), expand6to8(e.green), expand6to8(e.blue)};
}

// Text in the adapter's own 8x8 font, `scale` host pixels a font pixel.
void drawText(Image& img, int x, int y, std::string_view text, Colour c, int scale = 1) {
    const uint8_t* font = adapterFont8x8();
    for (std::size_t n = 0; n < text.size(); ++n) {
        const uint8_t ch = static_cast<uint8_t>(text[n]);
        for (int row = 0; row < 8; ++row) {
            const uint8_t bits = font[ch * 8 + row];
            for (int col = 0; col < 8; ++col) {
                if (!(bits & (0x80 >> col))) continue;
                const int px = x + (static_cast<int>(n) * 8 + col) * scale;
                img.box(px, y + row * scale, px + scale - 1, y + row * scale + scale - 1, c);
            }
        }
    }
}

void drawLine(Image& img, int x0, int y0, int x1, int y1, Colour c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        img.set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Box-filter resampling: each target pixel the average of the source area it covers.
Image resample(const Image& src, int w, int h) {
    Image out(w, h);
    const double fx = static_cast<double>(src.w) / w, fy = static_cast<double>(src.h) / h;
    for (int y = 0; y < h; ++y) {
        const double y0 = y * fy, y1 = (y + 1) * fy;
        for (int x = 0; x < w; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int sy = static_cast<int>(y0); sy < y1 && sy < src.h; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < x1 && sx < src.w; ++sx) {
                    const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    const Colour c = src.at(sx, sy);
                    sum[0] += c.r * wx * wy;
                    sum[1] += c.g * wx * wy;
                    sum[2] += c.b * wx * wy;
                    area += wx * wy;
                }
            }
            out.set(x, y,
                    {static_cast<uint8_t>(std::lround(sum[0] / area)),
                     static_cast<uint8_t>(std::lround(sum[1] / area)),
                     static_cast<uint8_t>(std::lround(sum[2] / area))});
        }
    }
    return out;
}

// The scanned-out picture, border included, shown at 4:3 as a monitor would.
Image pictureAt43(const Picture& p, int w) {
    Image full(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) full.set(x, y, fromRgb6(p.at(x, y)));
    return resample(full, w, w * 3 / 4);
}

void writePng(const fs::path& path, const Image& img) {
    std::string error;
    if (!host::writePng(path, img.w, img.h, host::PngChannels::Rgb, img.rgb.data(), error)) {
        throw std::runtime_error(error);
    }
}

// --- Running a screen --------------------------------------------------------------

struct KeyPress {
    uint8_t scan = 0, ascii = 0;
};

// Watches one screen of a headless run: keeps its palette at every frame, composes
// and keeps the frames it is asked for, types keys at chosen frames and times the
// frames on the host's clock. Frames count from the screen's start (1 for its first).
class ScreenWatcher : public HostLink, public ScreenObserver {
  public:
    std::set<long> wanted;
    std::map<long, KeyPress> keys;
    std::function<void(long frame, Pc& pc)> onFrame;
    bool timing = false;
    long playOn = 0;  // when not 0: watch this many frames from the screen's start, left or not
    std::set<long> recordAt;  // frames whose frame record is kept

    long entered = -1;
    long frames = 0;  // frames of the screen
    std::map<long, Picture> pictures;
    std::vector<std::array<DacEntry, 256>> palettes;  // [frame - 1]
    std::vector<double> hostMicroseconds;             // [frame - 1]
    std::map<long, FrameRecord> records;

    bool wantsPicture(uint64_t frameNumber) override {
        return entered >= 0 && (left_ < 0 || playOn) &&
               wanted.count(static_cast<long>(frameNumber) - entered);
    }
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        const auto now = std::chrono::steady_clock::now();
        if (entered < 0 || (left_ >= 0 && !playOn)) return;
        const long f = static_cast<long>(frameNumber) - entered;
        frames = f;
        if (picture) pictures[f] = *picture;
        palettes.push_back(pc.dac());
        if (!recordAt.empty()) {
            if (recordAt.count(f) && pc.lastFrameRecord()) records[f] = *pc.lastFrameRecord();
            pc.recordFrames(true);
        }
        if (timing) {
            hostMicroseconds.push_back(
                std::chrono::duration<double, std::micro>(now - last_).count());
        }
        if (onFrame) onFrame(f, pc);
        if (auto k = keys.find(f); k != keys.end()) {
            pc.keyEvent(k->second.scan);
            pc.typeKey(static_cast<uint16_t>(k->second.scan << 8 | k->second.ascii));
            releaseAt_[f + 1] = k->second.scan;
        }
        if (auto r = releaseAt_.find(f); r != releaseAt_.end())
            pc.keyEvent(static_cast<uint8_t>(r->second | 0x80));
        last_ = std::chrono::steady_clock::now();
        if (playOn && f >= playOn) throw QuitRequest{0};
    }
    void screenEntered(std::string_view, uint64_t frame, uint32_t, int) override {
        if (entered < 0) entered = static_cast<long>(frame);
        last_ = std::chrono::steady_clock::now();
    }
    void screenLeft(std::string_view, uint64_t frame, int) override {
        left_ = static_cast<long>(frame);
    }

  private:
    long left_ = -1;
    std::map<long, uint8_t> releaseAt_;
    std::chrono::steady_clock::time_point last_{};
};

// One headless run of `--screen NAME` with the clock at 12:00:00.00.
// A screen that draws its picture at once and returns is watched as the sequence
// goes on from it, for `playOn` frames.
struct Run {
    Run(const fs::path& dataDir, std::string_view screen, ScreenWatcher& watcher,
        Demo** seen = nullptr)
        : pc(watcher, kClock), services(pc, dataDir, ""), demo(services) {
        if (seen) *seen = &demo;
        demo.observer = &watcher;
        SequenceOptions options;
        (watcher.playOn ? options.fromScreen : options.onlyScreen) = std::string(screen);
        try {
            runDemo(demo, options);
        } catch (const QuitRequest&) {
        }
    }
    Pc pc;
    DisplayServices services;
    Demo demo;
};

// What each screen's page shows of its run.
struct ScreenPage {
    std::string slug;  // file names: docs/screens/SLUG.md, img/SLUG-*.png
    std::string name;  // as the trace names it
    std::map<long, KeyPress> keys;
    long featured = 0;             // the frame shown large (see pageFrames)
    std::vector<long> strip;       // frames of the strip (empty: six evenly spaced)
    std::vector<long> paletteAt;   // palette strips at these frames (empty: none)
    std::vector<int> plotEntries;  // DAC entries written out over the frames
    long playOn = 0;               // see Run
};

constexpr KeyPress kSpace{0x39, ' '};

std::vector<ScreenPage> screenPages() {
    return {
        {"line-art-title", "drawLineArtTitle", {}, -1, {100, 300, 500, 700, -70, -1}, {-1}, {}},
        {"any-key-screen",
         "runAnyKeyScreen",
         {{180, kSpace}},
         150,
         {20, 60, 120, 190, 260, 400},
         {10},
         {}},
        {"wavy-caption",
         "drawWavyCaption",
         {},
         70,
         {70, 141, 160, 200, 260, 400},
         {70, 300},
         {},
         400},
        {"intro-text",
         "introText",
         {},
         1400,
         {100, 700, 870, 1400, 2300, 3990},
         {200, 1130, 1800, 2100, 4000},
         {0x0F, 0xF0, 0xFF}},
        {"sphere-mapping",
         "runSphereMapping",
         {},
         900,
         {100, 300, 600, 1000, 1300, 1600},
         {100, 300, 900, 1650},
         {0, 64, 127, 160, 224}},
        {"zoom-distort", "runZoomDistort", {}, 900, {100, 300, 500, 900, 1400, 1950}, {900}, {}},
        {"coloured-lights", "runColouredLights", {}, 400, {}, {400}, {}},
        {"object-show",
         "runObjectShow",
         {},
         500,
         {500, 2000, 3500, 5000, 7300, 10400},
         {500, 3500},
         {}},
        {"circle-blobs", "runCircleBlobs", {}, 900, {}, {100, 600, 1200, 1800}, {160, 191, 224}},
        {"plasma-in-blobs",
         "runPlasmaInBlobs",
         {},
         1000,
         {},
         {200, 700, 1600, 2600},
         {150, 191, 224, 255}},
        {"map-walk", "runMapWalk", {}, 2400, {}, {2400}, {}},
        {"hidden-part",
         "runHiddenPart",
         {{200, kSpace}, {400, kSpace}},
         80,
         {80, 300, 600, 1200, 2100, 3000},
         {300, 600, 3000},
         {}},
    };
}

std::vector<long> evenly(long frames, int count) {
    std::vector<long> at;
    for (int k = 1; k <= count; ++k) at.push_back(frames * k / (count + 1));
    return at;
}

struct Output {
    fs::path img, csv, timing;
};

std::ofstream openCsv(const fs::path& path, std::string_view header) {
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << header << "\n";
    return out;
}

const Picture& pictureOf(const ScreenWatcher& w, long frame) {
    const auto it = w.pictures.find(frame);
    if (it == w.pictures.end()) {
        throw std::runtime_error("frame " + std::to_string(frame) +
                                 " is not kept; the screen lasts " + std::to_string(w.frames) +
                                 " frames");
    }
    return it->second;
}

Image thumbnailStrip(const ScreenWatcher& w, const std::vector<long>& at) {
    constexpr int kThumb = 160, kGap = 4, kLabel = 12;
    Image strip(static_cast<int>(at.size()) * (kThumb + kGap) - kGap, kThumb * 3 / 4 + kLabel,
                kPaper);
    for (std::size_t n = 0; n < at.size(); ++n) {
        const int x = static_cast<int>(n) * (kThumb + kGap);
        strip.paste(pictureAt43(pictureOf(w, at[n]), kThumb), x, 0);
        drawText(strip, x + 2, kThumb * 3 / 4 + 3, "frame " + std::to_string(at[n]), kInk);
    }
    return strip;
}

// The 256 DAC entries at each moment, a row each: entry e is columns 2e and 2e+1.
Image paletteStrips(const ScreenWatcher& w, const std::vector<long>& at) {
    constexpr int kRow = 16, kLabelWidth = 96, kScale = 2;
    Image img(kLabelWidth + 256 * kScale, static_cast<int>(at.size()) * (kRow + 4) + 12, kPaper);
    for (std::size_t n = 0; n < at.size(); ++n) {
        const int y = static_cast<int>(n) * (kRow + 4);
        const auto& dac = w.palettes.at(static_cast<std::size_t>(at[n] - 1));
        drawText(img, 2, y + 4, "frame " + std::to_string(at[n]), kInk);
        for (int e = 0; e < 256; ++e)
            img.box(kLabelWidth + e * kScale, y, kLabelWidth + e * kScale + kScale - 1,
                    y + kRow - 1, fromDac(dac[e]));
    }
    const int y = static_cast<int>(at.size()) * (kRow + 4);
    for (int e = 0; e <= 256; e += 64) {
        drawText(img, kLabelWidth + std::min(e, 240) * kScale, y + 2, std::to_string(e), kInk);
    }
    return img;
}

// The frames a page shows, for a screen that lasts `frames`: a negative number counts
// back from the end (-1 the last frame), a featured frame of 0 is the middle, an empty
// strip six frames evenly spaced; all held to the screen's length.
struct PageFrames {
    long featured = 0;
    std::vector<long> strip, paletteAt;
};

PageFrames pageFrames(const ScreenPage& page, long frames) {
    auto resolve = [frames](long f) { return std::clamp(f < 0 ? frames + 1 + f : f, 1L, frames); };
    PageFrames p;
    p.featured = page.featured ? resolve(page.featured) : frames / 2;
    p.strip = page.strip.empty() ? evenly(frames, 6) : page.strip;
    for (long& f : p.strip) f = resolve(f);
    p.paletteAt = page.paletteAt;
    for (long& f : p.paletteAt) f = resolve(f);
    return p;
}

bool needsLength(const ScreenPage& page) {
    if (page.strip.empty() || page.featured <= 0) return true;
    return std::any_of(page.strip.begin(), page.strip.end(), [](long f) { return f < 0; });
}

ScreenWatcher watchScreen(const fs::path& dataDir, const ScreenPage& page,
                          std::function<void(long, Pc&, Demo*)> onFrame = {}) {
    // First run: how long the screen lasts; second run: the frames to keep. (The first
    // is needed only where the page's frames depend on the length.)
    ScreenWatcher probe;
    probe.keys = page.keys;
    probe.playOn = page.playOn;
    if (needsLength(page)) {
        Run run(dataDir, page.name, probe);
    } else {
        probe.frames = std::numeric_limits<long>::max();
    }

    ScreenWatcher w;
    w.keys = page.keys;
    w.playOn = page.playOn;
    const PageFrames frames = pageFrames(page, probe.frames);
    w.wanted.insert(frames.featured);
    w.wanted.insert(frames.strip.begin(), frames.strip.end());
    w.recordAt.insert(frames.featured);
    Demo* demoSeen = nullptr;
    if (onFrame) w.onFrame = [&](long f, Pc& pc) { onFrame(f, pc, demoSeen); };
    { Run run(dataDir, page.name, w, &demoSeen); }
    return w;
}

void writeScreenRun(const ScreenPage& page, const Output& out, const ScreenWatcher& w) {
    const PageFrames frames = pageFrames(page, w.frames);
    writePng(out.img / (page.slug + "-frame.png"), pictureAt43(pictureOf(w, frames.featured), 480));
    writePng(out.img / (page.slug + "-strip.png"), thumbnailStrip(w, frames.strip));
    if (!frames.paletteAt.empty())
        writePng(out.img / (page.slug + "-palettes.png"), paletteStrips(w, frames.paletteAt));
    if (!page.plotEntries.empty()) {
        std::string header = "frame";
        for (int e : page.plotEntries) {
            const std::string n = std::to_string(e);
            header += ",r" + n + ",g" + n + ",b" + n;
        }
        auto csv = openCsv(out.csv / (page.slug + "-palette.csv"), header);
        // A row for the first and the last frame and for each frame that changed one
        // of the entries (the plots draw them as steps).
        std::string previous;
        for (std::size_t f = 0; f < w.palettes.size(); ++f) {
            std::string row;
            for (int e : page.plotEntries) {
                const DacEntry& d = w.palettes[f][e];
                row += ',' + std::to_string(d.red) + ',' + std::to_string(d.green) + ',' +
                       std::to_string(d.blue);
            }
            if (row != previous || f + 1 == w.palettes.size()) csv << f + 1 << row << "\n";
            previous = row;
        }
    }
}

// --- The screens' own tables ----------------------------------------------------------

// A palette of distinct hues for values 0..1 (blue, cyan, green, yellow, red).
Colour heat(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double r = std::clamp(1.5 - std::abs(4 * t - 3), 0.0, 1.0);
    const double g = std::clamp(1.5 - std::abs(4 * t - 2), 0.0, 1.0);
    const double b = std::clamp(1.5 - std::abs(4 * t - 1), 0.0, 1.0);
    return {static_cast<uint8_t>(std::lround(255 * r)), static_cast<uint8_t>(std::lround(255 * g)),
            static_cast<uint8_t>(std::lround(255 * b))};
}

Colour grey(int v) {
    const auto c = static_cast<uint8_t>(std::clamp(v, 0, 255));
    return {c, c, c};
}

Image scaled(const Image& src, int factor) {
    Image out(src.w * factor, src.h * factor);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.set(x, y, src.at(x / factor, y / factor));
    return out;
}

// A quarter table of 160 x 100 (brightest in its corner) unfolded to the whole screen
// as the effects fold it (column a < 160 ? a : 319 - a, row the same way), values 0 to
// 255 shown on a log scale so that the faint tail shows; a red line where the value
// crosses `mark` (when not 0).
Image unfoldedQuarter(const int16_t* quarter, int mark = 0) {
    Image img(320, 200);
    auto value = [&](int x, int y) {
        const int j = y < 100 ? y : 199 - y, k = x < 160 ? x : 319 - x;
        return static_cast<int>(quarter[160 * j + k]);
    };
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int v = value(x, y);
            const int shown = static_cast<int>(std::lround(255 * std::log1p(v) / std::log1p(255)));
            img.set(x, y, grey(shown));
            if (mark && v >= mark &&
                ((x > 0 && value(x - 1, y) < mark) || (y > 0 && value(x, y - 1) < mark) ||
                 (x < 319 && value(x + 1, y) < mark) || (y < 199 && value(x, y + 1) < mark))) {
                img.set(x, y, {220, 40, 40});
            }
        }
    }
    return img;
}

struct Machine {
    explicit Machine(const fs::path& dataDir, VideoMode mode = VideoMode::Vga320x200x256)
        : pc(host, kClock), services(pc, dataDir, ""), demo(services) {
        pc.setMode(mode);
        seedRandom(services, clockSeconds(services));
    }
    UnwatchedHost host;
    Pc pc;
    DisplayServices services;
    Demo demo;
};

void titlePictures(const Output& out) {
    // The artwork in drawing order: each segment coloured by when it is drawn, the
    // fill seeds as white squares, the box filled.
    constexpr int kScale = 3;
    Image img(320 * kScale, 100 * kScale, kBlack);
    int segments = 0;
    for (const TitleShape& s : titleShapes()) {
        if (s.isBox) {
            ++segments;
            continue;
        }
        segments += static_cast<int>(s.outer.count - 1 + (s.inner.count ? s.inner.count - 1 : 0));
    }
    int n = 0, shapeNumber = 0;
    for (const TitleShape& s : titleShapes()) {
        ++shapeNumber;
        if (s.isBox) {
            img.box(s.boxFrom.x * kScale, s.boxFrom.y * kScale, s.boxTo.x * kScale + kScale - 1,
                    s.boxTo.y * kScale + kScale - 1, heat(static_cast<double>(n++) / segments));
            drawText(img, s.boxFrom.x * kScale + 2, s.boxTo.y * kScale + 6,
                     std::to_string(shapeNumber), kWhite, 2);
            continue;
        }
        for (const TitleOutline* o : {&s.outer, &s.inner}) {
            for (std::size_t k = 1; k < o->count; ++k) {
                const Colour c = heat(static_cast<double>(n++) / segments);
                for (int t = 0; t < kScale; ++t) {
                    drawLine(img, o->points[k - 1].x * kScale + t, o->points[k - 1].y * kScale,
                             o->points[k].x * kScale + t, o->points[k].y * kScale, c);
                }
            }
        }
        img.box(s.fill.x * kScale - 3, s.fill.y * kScale - 3, s.fill.x * kScale + 3,
                s.fill.y * kScale + 3, kWhite);
        drawText(img, s.fill.x * kScale + 6, s.fill.y * kScale - 4, std::to_string(shapeNumber),
                 kWhite, 2);
    }
    writePng(out.img / "line-art-title-artwork.png", img);
}

// The two pages that one frame's pixels hold: the low four bits and the high four.
void introLayers(const std::vector<uint8_t>& vram, const Output& out) {
    Image img(2 * 320 + 8, 200 + 14, kPaper);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = vram[static_cast<std::size_t>(y * 320 + x)];
            img.set(x, y, grey((v & 15) * 17));
            img.set(328 + x, y, grey((v >> 4) * 17));
        }
    }
    drawText(img, 2, 203, "low four bits", kInk);
    drawText(img, 330, 203, "high four bits", kInk);
    writePng(out.img / "intro-text-layers.png", img);
}

void sphereTables(const fs::path& dataDir, const Output& out) {
    Machine m(dataDir);
    SphereMapping effect(m.demo);
    effect.prepareTables();
    // The lens: where each pixel of the box takes its plasma from, as an offset. Hue
    // is the direction, brightness the distance; pixels that keep their own place are
    // black.
    constexpr int kScale = 2;
    Image lens(128 * kScale, 128 * kScale, kBlack);
    int farthest = 1;
    for (int k = 0; k < 16384; ++k) {
        const int e = effect.sphereMap[k];
        const int dx = e % 128 - k % 128, dy = e / 128 - k / 128;
        farthest = std::max(farthest, std::max(std::abs(dx), std::abs(dy)));
    }
    auto csv = openCsv(out.csv / "sphere-mapping-lens.csv", "row,column,source_row,source_column");
    for (int k = 0; k < 16384; ++k) {
        const int e = effect.sphereMap[k];
        const int dx = e % 128 - k % 128, dy = e / 128 - k / 128;
        if (k % 128 % 8 == 0 && k / 128 % 8 == 0)
            csv << k / 128 << ',' << k % 128 << ',' << e / 128 << ',' << e % 128 << "\n";
        if (dx == 0 && dy == 0) continue;
        const double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
        const double length = std::min(1.0, std::hypot(dx, dy) / farthest);
        Colour c = heat((angle + std::numbers::pi) / (2 * std::numbers::pi));
        c = {static_cast<uint8_t>(c.r * (0.25 + 0.75 * length)),
             static_cast<uint8_t>(c.g * (0.25 + 0.75 * length)),
             static_cast<uint8_t>(c.b * (0.25 + 0.75 * length))};
        lens.box(k % 128 * kScale, k / 128 * kScale, k % 128 * kScale + kScale - 1,
                 k / 128 * kScale + kScale - 1, c);
    }
    // Beside it a checkerboard of 8-pixel squares, seen through the lens.
    Image through(128 * kScale, 128 * kScale);
    for (int k = 0; k < 16384; ++k) {
        const int e = effect.sphereMap[k];
        const bool dark = ((e % 128 / 8) + (e / 128 / 8)) % 2 != 0;
        const bool inside = e != k;
        const Colour c = dark ? (inside ? Colour{40, 40, 120} : Colour{60, 60, 60})
                              : (inside ? Colour{200, 200, 255} : Colour{190, 190, 190});
        through.box(k % 128 * kScale, k / 128 * kScale, k % 128 * kScale + kScale - 1,
                    k / 128 * kScale + kScale - 1, c);
    }
    Image both(2 * 128 * kScale + 8, 128 * kScale, kPaper);
    both.paste(lens, 0, 0);
    both.paste(through, 128 * kScale + 8, 0);
    lens = both;
    writePng(out.img / "sphere-mapping-lens.png", lens);

    auto waves = openCsv(out.csv / "sphere-mapping-waves.csv", "i,waveA,waveB");
    for (long i = -640; i <= 957; ++i) {
        waves << i << ',' << m.demo.waves().waveA[i] << ','
              << (i <= 871 ? std::to_string(m.demo.waves().waveB[i]) : "") << "\n";
    }
    auto fold = openCsv(out.csv / "sphere-mapping-fold.csv", "v,fold");
    for (long v = FoldTable::first; v <= FoldTable::last; ++v)
        fold << v << ',' << effect.foldTable[v] << "\n";
}

void zoomTables(const fs::path& dataDir, const Output& out) {
    Machine m(dataDir);
    ZoomDistort effect(m.demo);
    effect.buildTables();
    effect.loadPicture();
    // The bend map: for each divisor row j (the bend), the picture column that screen
    // offset i reads.
    constexpr int kScale = 2;
    Image bend(ZoomTable::kRowLength * kScale,
               (ZoomTable::kJMax - ZoomTable::kJMin + 1) * kScale * 2);
    for (int j = ZoomTable::kJMin; j <= ZoomTable::kJMax; ++j) {
        for (int i = ZoomTable::kIMin; i <= ZoomTable::kIMax; ++i) {
            const int v = (*effect.zoomTable)(i, j);
            // Stripes every ten picture columns show how far apart the reads lie.
            Colour c = heat((v + 80) / 160.0);
            if (((v % 10) + 10) % 10 == 0) c = kWhite;
            const int x = (i - ZoomTable::kIMin) * kScale, y = (j - ZoomTable::kJMin) * kScale * 2;
            bend.box(x, y, x + kScale - 1, y + 2 * kScale - 1, c);
        }
    }
    writePng(out.img / "zoom-distort-bend.png", bend);

    // The picture with its own palette, tiled 3 x 3 as the effect tiles it: the wraps
    // read columns and rows 1 to 99, so the tile repeats every 99 pixels.
    Image tile(297, 297);
    const auto& dac = m.pc.dac();
    for (int y = 0; y < 297; ++y) {
        for (int x = 0; x < 297; ++x) {
            const int v = effect.zoomPicture[static_cast<std::size_t>(
                effect.wrapRow[1 + y % 99] + effect.wrapColumn[1 + x % 99])];
            tile.set(x, y, v == kPictureWindow ? Colour{255, 0, 255} : fromDac(dac[v & 255]));
        }
    }
    writePng(out.img / "zoom-distort-picture.png", scaled(tile, 2));

    auto waves = openCsv(out.csv / "zoom-distort-waves.csv", "i,waveC,waveD");
    for (long i = WaveD::first; i <= WaveD::last; ++i) {
        waves << i << ',' << (WaveC::contains(i) ? std::to_string(effect.waveC[i]) : "") << ','
              << effect.waveD[i] << "\n";
    }
}

void lightsTables(const fs::path& dataDir, const Output& out) {
    Machine m(dataDir);
    ColouredLights effect(m.demo);
    effect.setUp();
    writePng(out.img / "coloured-lights-spot.png", unfoldedQuarter(effect.spotTable.data()));
    // The levels the spot gives (min(5, value)), and the three lights' paths.
    Image levels(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int j = y < 100 ? y : 199 - y, k = x < 160 ? x : 319 - x;
            levels.set(x, y, grey(std::min<int>(5, effect.spotTable[160 * j + k]) * 51));
        }
    }
    writePng(out.img / "coloured-lights-levels.png", levels);
    auto paths = openCsv(out.csv / "coloured-lights-paths.csv", "frame,x1,y1,x2,y2,x3,y3");
    for (int f = 1; effect.frame(); ++f) {
        paths << f;
        for (int l = 0; l < 3; ++l) paths << ',' << effect.lightX[l] << ',' << effect.lightY[l];
        paths << "\n";
    }
}

void blobTables(const fs::path& dataDir, const Output& out) {
    Machine m(dataDir);
    BlobField field;
    buildBlobField(field);
    writePng(out.img / "circle-blobs-field.png", unfoldedQuarter(field.data(), 128));
    auto csv = openCsv(out.csv / "circle-blobs-field.csv", "distance,value");
    for (int k = 159; k >= 0; --k) csv << 160 - k << ',' << field[160 * 99 + k] << "\n";
}

void plasmaTables(const fs::path& dataDir, const Output& out) {
    Machine m(dataDir);
    PlasmaInBlobs effect(m.demo);
    effect.setUp();
    writePng(out.img / "plasma-in-blobs-spot.png", unfoldedQuarter(effect.blobSpot.data(), 192));
    auto waves =
        openCsv(out.csv / "plasma-in-blobs-waves.csv", "i,rippleA,rippleB,rippleC,triangle");
    for (long i = -158; i <= 518; ++i) {
        waves << i << ',' << (i >= 0 ? std::to_string(effect.rippleA[i]) : "") << ','
              << (i >= 0 ? std::to_string(effect.rippleB[i]) : "") << ','
              << (i <= 475 ? std::to_string(effect.rippleC[i]) : "") << ','
              << (TriangleWave::contains(i) ? std::to_string(effect.triangleWave[i]) : "") << "\n";
    }
}

// The six objects from the front (x, y), from above (x, z) and from the side (z, y),
// as the show holds them in its model arrays when each is first selected.
struct Model {
    std::vector<std::array<int, 3>> points;
};

void showObjects(const std::map<int, Model>& models, const Output& out) {
    constexpr int kPanel = 160, kGap = 4, kLabel = 124;
    const char* names[] = {"", "cubes", "spheres", "tori", "wave", "teapot", "cow"};
    Image img(kLabel + 3 * (kPanel + kGap), 6 * (kPanel + kGap) + 14, kPaper);
    const char* views[] = {"front", "above", "side"};
    for (int v = 0; v < 3; ++v)
        drawText(img, kLabel + v * (kPanel + kGap) + 4, 6 * (kPanel + kGap) + 3, views[v], kInk);
    for (const auto& [id, model] : models) {
        const int count = static_cast<int>(model.points.size());
        int extent = 1;
        for (int k = 0; k < count; ++k) {
            for (int c : model.points[static_cast<std::size_t>(k)])
                extent = std::max(extent, std::abs(c));
        }
        const int y0 = (id - 1) * (kPanel + kGap);
        drawText(img, 4, y0 + kPanel / 2 - 8, names[id], kInk, 2);
        drawText(img, 4, y0 + kPanel / 2 + 12, std::to_string(count) + " points", kInk);
        for (int v = 0; v < 3; ++v) {
            const int x0 = kLabel + v * (kPanel + kGap);
            img.box(x0, y0, x0 + kPanel - 1, y0 + kPanel - 1, kBlack);
            // Draw the far points first, so the near ones (brighter) stay on top.
            std::vector<std::array<int, 3>> dots;
            for (int k = 0; k < count; ++k) {
                const auto [x, y, z] = model.points[static_cast<std::size_t>(k)];
                const int a = v == 2 ? z : x, b = v == 1 ? z : y,
                          depth = v == 0   ? z
                                  : v == 1 ? y
                                           : x;
                dots.push_back({a, b, depth});
            }
            std::stable_sort(dots.begin(), dots.end(),
                             [](const auto& p, const auto& q) { return p[2] > q[2]; });
            for (const auto& d : dots) {
                const int px = x0 + kPanel / 2 + d[0] * (kPanel / 2 - 6) / extent;
                const int py = y0 + kPanel / 2 + d[1] * (kPanel / 2 - 6) / extent;
                // Shaded as the show shades, brighter nearer.
                const int shade = 255 - (d[2] + extent) * 160 / (2 * extent);
                img.set(px, py, grey(shade));
            }
        }
    }
    writePng(out.img / "object-show-objects.png", img);
}

// The walk's grid with the tour drawn over it, from replaying the recording through
// the walk's own reader and movement.
void walkTour(const fs::path& dataDir, const Output& out) {
    Machine m(dataDir);
    auto walk = std::make_unique<WalkState>();
    WalkState& w = *walk;
    loadMap(m.services, w, "wolfmap0.wad");
    buildViewTables(w);
    openFile(m.services, "3rdrec.rec", kRecordingFile);
    w.holdFrames = readByte(m.services, kRecordingFile);
    w.keyByte = readByte(m.services, kRecordingFile);
    struct Place {
        int frame, x, y, angle;
    };
    std::vector<Place> tour;
    for (int frame = 1; frame < 20000; ++frame) {
        readRecordedKeys(m.services, w);
        movePlayer(m.services, w);
        tour.push_back({frame, w.playerX, w.playerY, w.playerAngle});
        if (w.bytesConsumed == 194) break;
    }
    closeFile(m.services, kRecordingFile);

    constexpr int kCell = 16;
    constexpr int kSide = WalkState::kGridSize * kCell;
    Image img(kSide, kSide + 14, kPaper);
    for (int r = 0; r < WalkState::kGridSize; ++r) {
        for (int k = 0; k < WalkState::kGridSize; ++k) {
            const bool wall = w.mapCells[static_cast<std::size_t>(r * 32 + k)] != 0;
            img.box(k * kCell, r * kCell, k * kCell + kCell - 1, r * kCell + kCell - 1,
                    wall ? Colour{150, 150, 150} : Colour{16, 16, 16});
        }
    }
    const double scale = static_cast<double>(kCell) / WalkState::kCellUnits;
    for (std::size_t n = 1; n < tour.size(); ++n) {
        const Colour c = heat(static_cast<double>(n) / tour.size());
        for (int t = 0; t < 2; ++t) {
            drawLine(img, static_cast<int>(tour[n - 1].x * scale) + t,
                     static_cast<int>(tour[n - 1].y * scale),
                     static_cast<int>(tour[n].x * scale) + t, static_cast<int>(tour[n].y * scale),
                     c);
        }
    }
    const Place& start = tour.front();
    img.box(static_cast<int>(start.x * scale) - 3, static_cast<int>(start.y * scale) - 3,
            static_cast<int>(start.x * scale) + 3, static_cast<int>(start.y * scale) + 3, kWhite);
    drawText(img, 2, kSide + 3, "start: white square; time: blue to red", kInk);
    writePng(out.img / "map-walk-tour.png", img);

    auto csv = openCsv(out.csv / "map-walk-tour.csv", "frame,x,y,angle");
    for (const Place& p : tour) {
        if (p.frame % 10 == 1) csv << p.frame << ',' << p.x << ',' << p.y << ',' << p.angle << "\n";
    }
}

// The hidden part's tables: the bars' brightness profile and the sine paths of the
// strips and sprites.
void hiddenPartTables(const Output& out) {
    auto bars = std::make_unique<BarProfile>();
    buildBarProfile(*bars);
    auto csv = openCsv(out.csv / "hidden-part-bar-profile.csv", "i,profile");
    for (long i = 150; i <= 250; ++i) csv << i << ',' << (*bars)[i] << "\n";
    auto t = std::make_unique<RasterTables>();
    buildRasterTables(*t);
    auto waves =
        openCsv(out.csv / "hidden-part-waves.csv", "i,rasterWave1,rasterWave2,rasterWave3");
    for (long i = -471; i <= 1083; ++i) {
        auto entry = [i](const auto& table) {
            return table.contains(i) ? std::to_string(table[i]) : std::string();
        };
        waves << i << ',' << entry(t->rasterWave1) << ',' << entry(t->rasterWave2) << ','
              << entry(t->rasterWave3) << "\n";
    }
}

// --- How a frame is made, from the PC's frame record ------------------------------
//
// The same record that the x-ray view draws: its beam strip and budget can never tell
// another story than these tables.

std::string microseconds(uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ns) / 1000.0);
    return text;
}

const FrameRecord& recordOf(const ScreenWatcher& w, long frame) {
    const auto it = w.records.find(frame);
    if (it == w.records.end() || !it->second.whole)
        throw std::runtime_error("frame " + std::to_string(frame) + " was not recorded whole");
    return it->second;
}

// Where the featured frame's time goes: the retrace it begins with (the frame before
// waits for its end), the program's work (the ports and the machine's own time; the
// pixels cost none) and the busy wait for the next retrace.
void writeBudgetRow(std::ofstream& csv, const ScreenPage& page, long frame, const FrameRecord& r) {
    uint64_t retraceNs = 0;
    for (int n = 0; n < 2; ++n) retraceNs += r.lines[static_cast<std::size_t>(r.lineAt(n))].waitNs;
    csv << page.slug << ',' << frame << ',' << microseconds(retraceNs) << ','
        << microseconds(r.workNs) << ',' << microseconds(r.waitNs - retraceNs) << ','
        << microseconds(r.durationNs()) << "\n";
}

// The featured frame's lines in the beam's order from the frame's start, a row for
// each run of lines of one kind (and as many DAC entries a line).
void writeBeamRuns(std::ofstream& csv, const ScreenPage& page, long frame, const FrameRecord& r) {
    int first = 0;
    for (int n = 1; n <= r.linesPerFrame; ++n) {
        const LineRecord& a = r.lines[static_cast<std::size_t>(r.lineAt(first))];
        if (n < r.linesPerFrame) {
            const LineRecord& b = r.lines[static_cast<std::size_t>(r.lineAt(n))];
            if (kindOf(a) == kindOf(b) && a.dacEntries == b.dacEntries) continue;
        }
        uint64_t workNs = 0, waitNs = 0;
        for (int k = first; k < n; ++k) {
            workNs += r.lines[static_cast<std::size_t>(r.lineAt(k))].workNs;
            waitNs += r.lines[static_cast<std::size_t>(r.lineAt(k))].waitNs;
        }
        csv << page.slug << ',' << frame << ',' << r.lineAt(first) << ',' << r.lineAt(n - 1) << ','
            << n - first << ',' << kindName(kindOf(a)) << ',' << a.dacEntries << ','
            << microseconds(workNs) << ',' << microseconds(waitNs) << "\n";
        first = n;
    }
}

// The status port as the hidden part's program read it in its featured frame (bit 0,
// the blanking; bit 3, the retrace): a row wherever a poll saw the bits change.
void writeStatusEdges(const FrameRecord& r, const Output& out) {
    auto csv = openCsv(out.csv / "hidden-part-status.csv", "us,line,bit0,bit3");
    for (const StatusEdge& e : r.statusEdges) {
        csv << microseconds(e.atNs) << ',' << e.line << ','
            << (e.value & status::displayDisabled ? 1 : 0) << ','
            << (e.value & status::verticalRetrace ? 1 : 0) << "\n";
    }
    // The last bits hold to the frame's end.
    if (!r.statusEdges.empty()) {
        const StatusEdge& e = r.statusEdges.back();
        csv << microseconds(r.durationNs()) << ',' << r.lineAt(r.linesPerFrame - 1) << ','
            << (e.value & status::displayDisabled ? 1 : 0) << ','
            << (e.value & status::verticalRetrace ? 1 : 0) << "\n";
    }
}

// The bars' writes of DAC entry 0 in that frame, and the line each colours: the one
// after the blanking it was written in, which the picture must show in that colour.
void writeBarWrites(const FrameRecord& r, const Picture& p, const Output& out) {
    auto csv = openCsv(out.csv / "hidden-part-beam.csv", "step,write_us,line,red,green,blue");
    int step = 0;
    for (const DacWriteRecord& w : r.dacWrites) {
        if (w.entry != 0) continue;
        const int line = w.line + 1;
        if (line < p.height - p.borderTop && p.at(0, line + p.borderTop) != w.colour)
            throw std::runtime_error("line " + std::to_string(line) + " shows another colour");
        csv << step++ << ',' << microseconds(w.atNs) << ',' << line << ',' << int(red6(w.colour))
            << ',' << int(green6(w.colour)) << ',' << int(blue6(w.colour)) << "\n";
    }
}

// The 3D show's run, frame by frame: which object, which mode, how many points, and
// whether the frame waited for the retrace.
void showTimeline(const ScreenWatcher& w, const std::vector<std::array<int, 5>>& rows,
                  const Output& out) {
    (void)w;
    auto csv =
        openCsv(out.csv / "object-show-timeline.csv", "frame,passes,object,mode,points,unpaced");
    // A row where the object, the mode, the points or the pacing change, and a row a
    // hundred frames between, for the passes.
    for (std::size_t f = 0; f < rows.size(); ++f) {
        const auto& r = rows[f];
        const bool changed = f == 0 || f + 1 == rows.size() || (f + 1) % 100 == 0 ||
                             !std::equal(r.begin() + 1, r.end(), rows[f - 1].begin() + 1);
        if (!changed) continue;
        csv << f + 1 << ',' << r[0] << ',' << r[1] << ',' << r[2] << ',' << r[3] << ',' << r[4]
            << "\n";
    }
}

// The host's time per frame of a screen: the least of three runs, so that what another
// process took from the machine now and then does not show as the screen's cost.
void writeTiming(const fs::path& dataDir, const ScreenPage& page, const Output& out) {
    constexpr int kRuns = 3;
    std::vector<double> least;
    for (int r = 0; r < kRuns; ++r) {
        ScreenWatcher w;
        w.keys = page.keys;
        w.playOn = page.playOn;
        w.timing = true;
        { Run run(dataDir, page.name, w); }
        if (least.empty()) least = w.hostMicroseconds;
        for (std::size_t f = 0; f < least.size() && f < w.hostMicroseconds.size(); ++f)
            least[f] = std::min(least[f], w.hostMicroseconds[f]);
    }
    auto csv = openCsv(out.timing / (page.slug + ".csv"), "frame,host_us");
    for (std::size_t f = 0; f < least.size(); ++f) {
        char value[32];
        std::snprintf(value, sizeof value, "%.1f", least[f]);
        csv << f + 1 << ',' << value << "\n";
    }
}

int usage() {
    std::cerr << "usage: explain_screens DATA_DIR OUT_DIR [--timing]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string_view(argv[3]) == "--timing")) return usage();
    const fs::path dataDir = argv[1];
    const fs::path outDir = argv[2];
    Output out{outDir / "img", outDir / "csv", outDir / "timing"};
    try {
        if (argc == 4) {
            fs::create_directories(out.timing);
            for (const ScreenPage& page : screenPages()) writeTiming(dataDir, page, out);
            return 0;
        }
        fs::create_directories(out.img);
        fs::create_directories(out.csv);
        auto budget = openCsv(out.csv / "frame-budget.csv",
                              "screen,frame,retrace_us,work_us,wait_us,frame_us");
        auto beam =
            openCsv(out.csv / "beam-lines.csv",
                    "screen,frame,first_line,last_line,lines,kind,dac_entries,work_us,wait_us");
        for (const ScreenPage& page : screenPages()) {
            std::vector<std::array<int, 5>> showRows;
            std::vector<uint8_t> introVram;
            std::map<int, Model> models;
            std::function<void(long, Pc&, Demo*)> onFrame;
            if (page.name == "introText") {
                onFrame = [&](long f, Pc& pc, Demo*) {
                    if (f == kIntroLayersFrame)
                        introVram.assign(pc.videoMemory(), pc.videoMemory() + 64000);
                };
            }
            if (page.name == "runObjectShow") {
                onFrame = [&](long, Pc&, Demo* demo) {
                    if (!demo || !demo->show) return;
                    const ObjectShowState& s = *demo->show;
                    if (s.objectId >= 1 && s.objectId <= 6 && !models.count(s.objectId)) {
                        // The built objects fill all their slots; the files say how many.
                        const int count =
                            s.objectId <= 4 ? ObjectShowState::kProceduralPoints : s.pointCount;
                        Model& m = models[s.objectId];
                        for (int k = 0; k < count; ++k)
                            m.points.push_back({s.modelX[k], s.modelY[k], s.modelZ[k]});
                    }
                    showRows.push_back({s.bytesConsumed / 2, s.objectId, s.drawMode, s.pointCount,
                                        isUnpacedStretch(s.bytesConsumed) ? 1 : 0});
                };
            }
            const ScreenWatcher w = watchScreen(dataDir, page, onFrame);
            writeScreenRun(page, out, w);
            const long featured = pageFrames(page, w.frames).featured;
            const FrameRecord& record = recordOf(w, featured);
            writeBudgetRow(budget, page, featured, record);
            writeBeamRuns(beam, page, featured, record);
            if (page.name == "runHiddenPart") {
                writeStatusEdges(record, out);
                writeBarWrites(record, pictureOf(w, featured), out);
            }
            if (page.name == "runObjectShow") {
                showTimeline(w, showRows, out);
                showObjects(models, out);
            }
            if (page.name == "introText") introLayers(introVram, out);
        }
        titlePictures(out);
        sphereTables(dataDir, out);
        zoomTables(dataDir, out);
        lightsTables(dataDir, out);
        blobTables(dataDir, out);
        plasmaTables(dataDir, out);
        walkTour(dataDir, out);
        hiddenPartTables(out);
    } catch (const std::exception& e) {
        std::cerr << "explain_screens: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
