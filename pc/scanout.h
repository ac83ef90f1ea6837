#pragma once
// The scanout: the lines of a picture composed from video memory and the DAC as they
// stand when the beam draws each one, in every mode. The CRT controller (crtc.h) runs
// the beam and says when a picture starts, which line it is on and when the picture
// is done; the scanout composes only the lines whose sources changed since they were
// last composed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/bios_modes.h"
#include "pc/dac.h"
#include "pc/picture.h"
#include "pc/scan_timing.h"

namespace retrace {

// The adapter's memory: 512 KiB.
constexpr std::size_t kVideoMemoryBytes = 512 * 1024;

// The DAC's colours as four planes of bytes (each colour's bytes, lowest first), for
// looking up 64 pixels at a time where the processor has AVX-512's byte permutes.
struct ColourPlanes {
    alignas(64) std::array<std::array<uint8_t, 256>, 4> plane{};
    void build(const std::array<Rgb6, 256>& colours);
};
// The ways a run of pixels can be looked up: one at a time, or with AVX-512's byte
// permutes on x86-64; a picture takes the last (the fastest) the processor has.
enum class LookUpPath { Each, Avx512 };
std::vector<LookUpPath> lookUpPathsHere();
// out[x] = colours[bytes[x]] for x < n, n a multiple of 64 (`planes` built from
// `colours`); with `compare`, true when any pixel differs from what `out` held.
bool lookUpColours(LookUpPath path, Rgb6* out, const uint8_t* bytes, std::size_t n,
                   const std::array<Rgb6, 256>& colours, const ColourPlanes& planes, bool compare);

class Scanout {
  public:
    Scanout(const std::vector<uint8_t>& videoMemory, const Dac& dac)
        : vram_(videoMemory), dac_(dac) {}

    // The attribute palette of the text and 16-colour modes, which only a mode set
    // changes: a new one is part of what every line shows.
    void setAttributes(const bios::AttributePalette& attributes);

    // A new picture of `mode` and its timing, to be handed over as frame `frameNumber`.
    // The last picture stays in place until its lines are composed anew.
    void startPicture(VideoMode mode, const ScanTiming& timing, uint64_t frameNumber);
    // The line at `pictureRow` of the picture as the beam draws it: visible line
    // `visibleLine` (-1 for a line of border), its bytes through the row offset
    // `rowOffset` as it stands.
    void composeLine(int pictureRow, int visibleLine, unsigned rowOffset);
    // Video memory may have changed since the last line was composed (the demo ran, or
    // the host did): until this is said, every line composed reads it as it was.
    void memoryMayHaveChanged() { ++pass_; }
    // The picture once its last line is drawn, its version raised if any line changed.
    const Picture& finishPicture();

    const bios::AttributePalette& attributes() const { return attributes_; }
    // A run taken up again at another moment: the attributes as they stood there, and
    // every line composed anew, since what the picture holds came from elsewhere.
    void forget(const bios::AttributePalette& attributes);

  private:
    // What a line of the picture shows is decided by its source: the bytes of video
    // memory it reads (none for a line of border), the DAC, and in the text mode the
    // glyph line; the attribute palette too, which only a mode set changes (and then
    // every source is forgotten). Lines of equal sources and bytes show the same pixels.
    struct LineSource {
        bool known = false;    // false: not composed yet, or its bytes wrap around
        unsigned start = 0;    // its bytes' offset in video memory
        unsigned pattern = 0;  // the glyph line in the text mode; kBorder for a border line
        uint64_t dacChanges = 0;
        bool operator==(const LineSource&) const = default;
    };
    static constexpr unsigned kBorder = 0x100;

    LineSource sourceOf(int visibleLine, unsigned rowOffset) const;
    bool showsSameAs(int pictureRow, const LineSource& source, const uint8_t* bytes) const;
    // The same for the line above a line about to be composed: a line that read its
    // bytes from the same place since memory last may have changed needs no comparing.
    bool aboveShowsSameAs(int pictureRow, const LineSource& source, const uint8_t* bytes) const;
    bool composeInto(Rgb6* row, int visibleLine, unsigned rowOffset, const LineSource& source,
                     const uint8_t* wasBytes);
    void composeVisible(Rgb6* out, int visibleLine, unsigned rowOffset);

    const std::vector<uint8_t>& vram_;
    const Dac& dac_;
    bios::AttributePalette attributes_{};
    VideoMode mode_ = VideoMode::Text80x25;

    bool pictureChanged_ = false;  // a line differs from the picture handed over last
    Picture picture_;
    std::vector<Rgb6> line_;  // a line being composed, before it goes into the picture
    // The source each line of the picture was last composed from, and (sourceBytes_ a
    // line, in lineBytes_) the bytes it read then. A line whose source and bytes are as
    // they were shows what the picture holds already, and is not composed again.
    std::vector<LineSource> lineSources_;
    std::vector<uint8_t> lineBytes_;
    std::size_t sourceBytes_ = 0;
    // The stretch of lines (between two memoryMayHaveChanged) in which each line's
    // bytes were last read, equal to video memory's then.
    uint64_t pass_ = 1;
    std::vector<uint64_t> bytesReadIn_;
    // 1 where a line's kept bytes are those of the line above, as the two were read
    // when the line was last composed, and neither line composed since.
    std::vector<uint8_t> keptAsAbove_;
    // The DAC's colours as planes, as they stood at planesOf_ changes (none yet).
    LookUpPath lookUp_ = lookUpPathsHere().back();
    ColourPlanes planes_;
    uint64_t planesOf_ = ~uint64_t{0};
};

}  // namespace retrace
