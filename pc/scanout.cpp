// The scanout: each line of a picture, composed only when its sources changed.
//
// A line's source is where its bytes start in video memory (through the row offset),
// the DAC's count of changes, and in the text mode the glyph line. A line whose source
// and bytes are as they were when it was last composed is left as it is; one that
// shows what the line above shows (the second scan of a row) is copied from it; any
// other is composed, straight into the picture in the 256-colour mode.
#include "pc/scanout.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/adapter_font.h"
#include "support/lanes.h"

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && defined(__linux__)
#define RETRACE_SCANOUT_AVX512 1
#include <immintrin.h>
#else
#define RETRACE_SCANOUT_AVX512 0
#endif

namespace retrace {

void Scanout::forget(const bios::AttributePalette& attributes) {
    attributes_ = attributes;
    planesOf_ = ~uint64_t{0};
    for (LineSource& source : lineSources_) source.known = false;
    pictureChanged_ = true;
}

void Scanout::setAttributes(const bios::AttributePalette& attributes) {
    // The attributes are part of what every line of the text and 16-colour modes shows.
    if (attributes != attributes_) {
        for (LineSource& source : lineSources_) source.known = false;
    }
    attributes_ = attributes;
}

namespace {

// The bytes of video memory one visible line reads, in each mode.
std::size_t sourceBytesOf(VideoMode mode) {
    switch (mode) {
        case VideoMode::Vga320x200x256:
            return 320;
        case VideoMode::Vga640x480x16:
            return 640;
        case VideoMode::Cga320x200x4:
            return 80;
        case VideoMode::Text80x25:
            return 160;
    }
    return 0;
}

}  // namespace

void Scanout::startPicture(VideoMode mode, const ScanTiming& t, uint64_t frameNumber) {
    mode_ = mode;
    // Every line of the picture is composed before it is handed over, so the last
    // picture stays in place to be compared with, line by line, as the new one is drawn.
    // The picture is touched only from here on, once the host has asked for it: until
    // then the one it was handed last stays as it was.
    const bool resized = picture_.mode != mode_ || picture_.width != t.pictureWidth() ||
                         picture_.height != t.pictureHeight() || picture_.pixels.empty();
    // A picture dropped half-drawn (a mode set) may have changed lines already: those
    // changes count for the next picture handed over.
    pictureChanged_ = pictureChanged_ || resized;
    picture_.mode = mode_;
    picture_.width = t.pictureWidth();
    picture_.height = t.pictureHeight();
    picture_.dotsPerPixel = t.dotsPerPixel;
    picture_.borderLeft = t.sideBorderPixels();
    picture_.borderTop = t.topBorderLines;
    picture_.frameNumber = frameNumber;
    if (resized) {
        const auto height = static_cast<std::size_t>(picture_.height);
        picture_.pixels.assign(static_cast<std::size_t>(picture_.width) * height, 0);
        picture_.lineVersions.assign(height, picture_.version + 1);
        picture_.repeatsLineAbove.assign(height, 0);
        lineSources_.assign(height, LineSource{});
        bytesReadIn_.assign(height, 0);
        keptAsAbove_.assign(height, 0);
        sourceBytes_ = sourceBytesOf(mode_);
        lineBytes_.resize(height * sourceBytes_);
    }
    line_.resize(static_cast<std::size_t>(picture_.width));
}

const Picture& Scanout::finishPicture() {
    if (pictureChanged_) {
        ++picture_.version;
        pictureChanged_ = false;
    }
    return picture_;
}

// Where a line's bytes start, in each mode, through the row offset as it stands. A
// line whose bytes run past the end of the memory the mode addresses (they wrap around
// to its start) is composed every time.
[[gnu::always_inline]] inline Scanout::LineSource Scanout::sourceOf(int visibleLine,
                                                                    unsigned rowOffset) const {
    LineSource source;
    source.known = true;
    source.dacChanges = dac_.changes();
    if (visibleLine < 0) {
        source.pattern = kBorder;
        return source;
    }
    const unsigned offset = rowOffset;
    const auto line = static_cast<unsigned>(visibleLine);
    std::size_t addressed = 0;
    switch (mode_) {
        case VideoMode::Vga320x200x256:
            // The row offset counts 8 bytes a unit here (40 -> 320 bytes a row).
            source.start = line / 2 * offset * 8;
            addressed = 0x10000;
            break;
        case VideoMode::Vga640x480x16:
            source.start = line * offset * 16;
            addressed = kVideoMemoryBytes;
            break;
        case VideoMode::Cga320x200x4: {
            const unsigned row = line / 2;
            source.start = (row & 1) * 0x2000 + (row >> 1) * offset * 2;
            addressed = 0x8000;
            break;
        }
        case VideoMode::Text80x25:
            source.start = line / 16 * offset * 4;
            source.pattern = line % 16;
            addressed = 0x8000;
            break;
    }
    source.known = source.start + sourceBytes_ <= addressed;
    return source;
}

// Whether the line at `pictureRow` shows what a line of `source` and `bytes` does: it
// was composed from the same source and the same bytes.
[[gnu::always_inline]] inline bool Scanout::showsSameAs(int pictureRow, const LineSource& source,
                                                        const uint8_t* bytes) const {
    const auto row = static_cast<std::size_t>(pictureRow);
    if (!lineSources_[row].known || !(lineSources_[row] == source)) return false;
    const uint8_t* kept = &lineBytes_[row * sourceBytes_];
    return std::equal(kept, kept + (source.pattern == kBorder ? 0 : sourceBytes_), bytes);
}

[[gnu::always_inline]] inline bool Scanout::aboveShowsSameAs(int pictureRow,
                                                             const LineSource& source,
                                                             const uint8_t* bytes) const {
    const auto row = static_cast<std::size_t>(pictureRow - 1);
    if (bytesReadIn_[row] == pass_ && lineSources_[row].known && lineSources_[row] == source)
        return true;
    return showsSameAs(pictureRow - 1, source, bytes);
}

namespace {

// Four pixels, in the compiler's vector extensions (SSE2, NEON or WebAssembly's SIMD,
// or plain code where there is none).
using Lanes = lanes::U32;
constexpr Lanes kLeftDots = {0x80, 0x40, 0x20, 0x10};
constexpr Lanes kRightDots = {0x08, 0x04, 0x02, 0x01};

// Each of these writes a run of pixels into a line of the picture and tells whether
// any of them showed something else before.
bool fillRun(Rgb6* out, std::size_t n, Rgb6 colour) {
    Rgb6 differs = 0;
    for (std::size_t x = 0; x < n; ++x) {
        differs |= out[x] ^ colour;
        out[x] = colour;
    }
    return differs != 0;
}

bool copyRun(Rgb6* out, const Rgb6* from, std::size_t n) {
    if (std::equal(from, from + n, out)) return false;
    std::copy_n(from, n, out);
    return true;
}

// Pixel x shows DAC entry bytes[x]; n is a multiple of 8. Eight bytes are read at a
// time and the pixels (compared when `Compare`) written four at a time: twice as fast
// as a pixel at a time.
template <bool Compare>
bool lookUpRun(Rgb6* out, const uint8_t* bytes, std::size_t n,
               const std::array<Rgb6, 256>& colours) {
    Lanes differs{};
    for (std::size_t x = 0; x < n; x += 8) {
        uint64_t b;
        std::memcpy(&b, bytes + x, sizeof b);
        if constexpr (std::endian::native == std::endian::big) b = __builtin_bswap64(b);
        const Lanes low = {colours[b & 255], colours[b >> 8 & 255], colours[b >> 16 & 255],
                           colours[b >> 24 & 255]};
        const Lanes high = {colours[b >> 32 & 255], colours[b >> 40 & 255], colours[b >> 48 & 255],
                            colours[b >> 56]};
        if constexpr (Compare) {
            Lanes was[2];
            std::memcpy(was, out + x, sizeof was);
            differs |= (was[0] ^ low) | (was[1] ^ high);
        }
        std::memcpy(out + x, &low, sizeof low);
        std::memcpy(out + x + 4, &high, sizeof high);
    }
    return (differs[0] | differs[1] | differs[2] | differs[3]) != 0;
}

#if RETRACE_SCANOUT_AVX512
// Pixel x of a run of 64 at a time: its byte's entry in each plane (two permutes of
// 128 entries, chosen by the byte's top bit), the four planes' bytes interleaved into
// the pixels. The interleave works within 16-byte lanes, so the bytes are first put
// in the order that brings the pixels out in theirs: byte 16L + 4j + m of the
// permuted run is pixel 16j + 4L + m.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) bool lookUpAvx512(
    Rgb6* out, const uint8_t* bytes, std::size_t n, const ColourPlanes& planes, bool compare) {
    __m512i table[4][4];
    for (int k = 0; k < 4; ++k) {
        for (int q = 0; q < 4; ++q)
            table[k][q] = _mm512_load_si512(planes.plane[k].data() + 64 * q);
    }
    static constexpr auto kOrder = [] {
        std::array<uint8_t, 64> order{};
        for (int lane = 0; lane < 4; ++lane) {
            for (int j = 0; j < 4; ++j) {
                for (int m = 0; m < 4; ++m)
                    order[16 * lane + 4 * j + m] = static_cast<uint8_t>(16 * j + 4 * lane + m);
            }
        }
        return order;
    }();
    const __m512i permute = _mm512_loadu_si512(kOrder.data());
    __m512i differs = _mm512_setzero_si512();
    for (std::size_t x = 0; x < n; x += 64) {
        const __m512i index =
            _mm512_maskz_permutexvar_epi8(~0ull, permute, _mm512_loadu_si512(bytes + x));
        const __mmask64 upper = _mm512_movepi8_mask(index);
        __m512i v[4];
        for (int k = 0; k < 4; ++k) {
            const __m512i low = _mm512_permutex2var_epi8(table[k][0], index, table[k][1]);
            const __m512i high = _mm512_permutex2var_epi8(table[k][2], index, table[k][3]);
            v[k] = _mm512_mask_blend_epi8(upper, low, high);
        }
        const __m512i a0 = _mm512_unpacklo_epi8(v[0], v[1]), a1 = _mm512_unpackhi_epi8(v[0], v[1]);
        const __m512i b0 = _mm512_unpacklo_epi8(v[2], v[3]), b1 = _mm512_unpackhi_epi8(v[2], v[3]);
        const __m512i pixels[4] = {_mm512_unpacklo_epi16(a0, b0), _mm512_unpackhi_epi16(a0, b0),
                                   _mm512_unpacklo_epi16(a1, b1), _mm512_unpackhi_epi16(a1, b1)};
        for (int j = 0; j < 4; ++j) {
            Rgb6* to = out + x + 16 * j;
            if (compare) {
                differs =
                    _mm512_or_si512(differs, _mm512_xor_si512(_mm512_loadu_si512(to), pixels[j]));
            }
            _mm512_storeu_si512(to, pixels[j]);
        }
    }
    return _mm512_test_epi64_mask(differs, differs) != 0;
}
#endif

}  // namespace

void ColourPlanes::build(const std::array<Rgb6, 256>& colours) {
    for (int e = 0; e < 256; ++e) {
        for (int k = 0; k < 4; ++k) plane[k][e] = static_cast<uint8_t>(colours[e] >> (8 * k));
    }
}

std::vector<LookUpPath> lookUpPathsHere() {
    std::vector<LookUpPath> paths{LookUpPath::Each};
#if RETRACE_SCANOUT_AVX512
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"))
        paths.push_back(LookUpPath::Avx512);
#endif
    return paths;
}

bool lookUpColours(LookUpPath path, Rgb6* out, const uint8_t* bytes, std::size_t n,
                   const std::array<Rgb6, 256>& colours, const ColourPlanes& planes, bool compare) {
#if RETRACE_SCANOUT_AVX512
    if (path == LookUpPath::Avx512) return lookUpAvx512(out, bytes, n, planes, compare);
#endif
    return compare ? lookUpRun<true>(out, bytes, n, colours)
                   : (lookUpRun<false>(out, bytes, n, colours), false);
}

namespace {

// Whether 320 pixels looked up from `now` differ from those looked up from `was`.
bool coloursDiffer(const uint8_t* was, const uint8_t* now, const std::array<Rgb6, 256>& colours) {
    for (std::size_t x = 0; x < 320; x += 8) {
        if (std::memcmp(was + x, now + x, 8) == 0) continue;
        for (std::size_t i = x; i < x + 8; ++i) {
            if (colours[was[i]] != colours[now[i]]) return true;
        }
    }
    return false;
}

}  // namespace

// A line of the picture as the beam draws it: left as it is when its source is as it
// was, taken from the line above when that one shows the same (the second scan of a
// row), composed otherwise.
void Scanout::composeLine(int pictureRow, int visibleLine, unsigned rowOffset) {
    const auto rowIndex = static_cast<std::size_t>(pictureRow);
    const LineSource source = sourceOf(visibleLine, rowOffset);
    const uint8_t* bytes = source.known ? vram_.data() + source.start : nullptr;
    uint8_t& repeats = picture_.repeatsLineAbove[rowIndex];
    const bool above = pictureRow > 0;
    // The second scan of a row whose first has just read its bytes, the two composed
    // alike when they last were: its bytes are as kept, without comparing them.
    if (source.known && above && keptAsAbove_[rowIndex] && lineSources_[rowIndex].known &&
        lineSources_[rowIndex] == source && bytesReadIn_[rowIndex - 1] == pass_ &&
        lineSources_[rowIndex - 1] == source) {
        bytesReadIn_[rowIndex] = pass_;
        return;
    }
    if (source.known && showsSameAs(pictureRow, source, bytes)) {
        // It still repeats the line above if that did not change in this picture
        // either, and it does anew if that now shows the same.
        if (above && picture_.lineVersions[rowIndex - 1] == picture_.version + 1) {
            repeats = aboveShowsSameAs(pictureRow, source, bytes) ? 1 : 0;
        }
        bytesReadIn_[rowIndex] = pass_;  // the same bytes as just compared
        return;
    }
    const auto width = static_cast<std::size_t>(picture_.width);
    Rgb6* row = picture_.pixels.data() + rowIndex * width;
    uint8_t* kept = &lineBytes_[rowIndex * sourceBytes_];
    // In the 256-colour mode, while the DAC is as it was when the line was composed,
    // its old pixels follow from its old bytes: compared there, the picture's row (out
    // of the cache by now, most likely) need not be read back.
    const LineSource& last = lineSources_[rowIndex];
    const uint8_t* wasBytes = mode_ == VideoMode::Vga320x200x256 && visibleLine >= 0 &&
                                      source.known && last.known &&
                                      last.dacChanges == source.dacChanges
                                  ? kept
                                  : nullptr;
    bool changed = false;
    if (source.known && above && aboveShowsSameAs(pictureRow, source, bytes)) {
        if (wasBytes) {
            changed = coloursDiffer(wasBytes, bytes, dac_.colours());
            if (changed) std::copy_n(row - width, width, row);
        } else {
            changed = copyRun(row, row - width, width);
        }
        repeats = 1;
        keptAsAbove_[rowIndex] = 1;
    } else {
        changed = composeInto(row, visibleLine, rowOffset, source, wasBytes);
        repeats = 0;
        keptAsAbove_[rowIndex] = 0;
    }
    lineSources_[rowIndex] = source;
    if (source.known && source.pattern != kBorder) std::copy_n(bytes, sourceBytes_, kept);
    bytesReadIn_[rowIndex] = pass_;
    // The line below kept the bytes this one had: no longer known to be the same.
    if (rowIndex + 1 < keptAsAbove_.size()) keptAsAbove_[rowIndex + 1] = 0;
    if (changed) {
        pictureChanged_ = true;
        // The version this picture gets when it is handed over.
        picture_.lineVersions[rowIndex] = picture_.version + 1;
    }
}

// A line of border (visibleLine < 0) or border, visible dots, border, written into the
// picture's `row`; true when it differs from what the row showed. The border is DAC
// entry 0: the overscan register is never changed from its default. `wasBytes`, when
// not null, are the bytes a 256-colour line showed under the same DAC.
bool Scanout::composeInto(Rgb6* row, int visibleLine, unsigned rowOffset, const LineSource& source,
                          const uint8_t* wasBytes) {
    const auto width = static_cast<std::size_t>(picture_.width);
    const Rgb6 border = dac_.colour(0);
    if (visibleLine < 0) return fillRun(row, width, border);
    const auto side = static_cast<std::size_t>(picture_.borderLeft);
    if (mode_ == VideoMode::Vga320x200x256 && source.known) {
        // The common case, straight into the picture: 320 bytes, one DAC entry each.
        const uint8_t* bytes = vram_.data() + source.start;
        const std::array<Rgb6, 256>& colours = dac_.colours();
        if (lookUp_ != LookUpPath::Each && planesOf_ != dac_.changes()) {
            planes_.build(colours);
            planesOf_ = dac_.changes();
        }
        if (wasBytes) {
            // The border is as it was.
            if (!coloursDiffer(wasBytes, bytes, colours)) return false;
            lookUpColours(lookUp_, row + side, bytes, 320, colours, planes_, false);
            return true;
        }
        bool changed = fillRun(row, side, border);
        changed |= lookUpColours(lookUp_, row + side, bytes, 320, colours, planes_, true);
        changed |= fillRun(row + width - side, side, border);
        return changed;
    }
    Rgb6* line = line_.data();
    std::fill(line, line + side, border);
    std::fill(line + width - side, line + width, border);
    composeVisible(line + side, visibleLine, rowOffset);
    return copyRun(row, line, width);
}

// The visible dots of a line, from video memory through the row offset as it stands.
// The 640x480 mode keeps one byte a pixel rather than four bit planes: the demo only
// ever draws it through the PC's own drawing primitives.
void Scanout::composeVisible(Rgb6* out, int visibleLine, unsigned rowOffset) {
    const unsigned offset = rowOffset;
    switch (mode_) {
        case VideoMode::Vga320x200x256: {
            // The row offset counts 8 bytes a unit here (40 -> 320 bytes a row).
            const unsigned start = static_cast<unsigned>(visibleLine / 2) * offset * 8;
            const std::array<Rgb6, 256>& colours = dac_.colours();
            for (unsigned x = 0; x < 320; ++x) out[x] = colours[vram_[(start + x) & 0xFFFF]];
            break;
        }
        case VideoMode::Vga640x480x16: {
            const std::size_t start = static_cast<std::size_t>(visibleLine) * offset * 16;
            for (unsigned x = 0; x < 640; ++x) {
                out[x] = dac_.colour(attributes_[vram_[(start + x) % kVideoMemoryBytes] & 15]);
            }
            break;
        }
        case VideoMode::Cga320x200x4: {
            const unsigned row = static_cast<unsigned>(visibleLine / 2);
            const unsigned start = (row & 1) * 0x2000 + (row >> 1) * offset * 2;
            for (unsigned x = 0; x < 320; ++x) {
                uint8_t b = vram_[(start + x / 4) & 0x7FFF];
                out[x] = dac_.colour(attributes_[(b >> (6 - 2 * (x % 4))) & 3]);
            }
            break;
        }
        case VideoMode::Text80x25: {
            // No blink: attribute bit 7 is ignored, the background one of 8 colours.
            const unsigned charRow = static_cast<unsigned>(visibleLine / 16);
            const unsigned glyphLine = static_cast<unsigned>(visibleLine % 16);
            const unsigned start = charRow * offset * 4;
            const uint8_t* font = adapterFont8x16();
            for (unsigned col = 0; col < 80; ++col) {
                const uint8_t ch = vram_[(start + col * 2) & 0x7FFF];
                const uint8_t attr = vram_[(start + col * 2 + 1) & 0x7FFF];
                const Rgb6 fg = dac_.colour(attributes_[attr & 15]);
                const Rgb6 bg = dac_.colour(attributes_[(attr >> 4) & 7]);
                const uint8_t bits = font[ch * 16 + glyphLine];
                Rgb6* cell = out + col * 9;
                // The eight dots of the glyph, four at a time: the background where a bit
                // is clear, the background changed into the foreground where it is set.
                const Lanes glyph = Lanes{} + bits;
                const Lanes toForeground = Lanes{} + (fg ^ bg);
                const Lanes left = bg ^ (toForeground & Lanes((glyph & kLeftDots) != 0));
                const Lanes right = bg ^ (toForeground & Lanes((glyph & kRightDots) != 0));
                std::memcpy(cell, &left, sizeof left);
                std::memcpy(cell + 4, &right, sizeof right);
                // The ninth dot repeats the eighth for the line-drawing characters.
                cell[8] = (ch >= 0xC0 && ch <= 0xDF && (bits & 1)) ? fg : bg;
            }
            break;
        }
    }
}

}  // namespace retrace
