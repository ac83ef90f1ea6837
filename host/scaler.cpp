#include "host/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "support/lanes.h"

namespace retrace::host {

namespace {

inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t redBlue = (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    const uint32_t green = (((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8) & 0x00FF00;
    return redBlue | green;
}

// out[x] = blend(a[x], b[x], weight) for a whole row.
void blendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, std::size_t n,
               uint32_t weight) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - weight));
    for (; x + 4 <= n; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                           8);
        const __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) out[x] = blend(a[x], b[x], weight);
}

// out[x] = blend(src[index[x]], src[index[x] + 1], weight of x) across a row, the
// weights given four times each (once a colour byte, the fourth unused).
void blendAcross(const uint32_t* src, const int* index, const uint16_t* weights, uint32_t* out,
                 std::size_t n) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    for (; x + 4 <= n; x += 4) {
        const int* i = index + x;
        const __m128i a = _mm_set_epi32(static_cast<int>(src[i[3]]), static_cast<int>(src[i[2]]),
                                        static_cast<int>(src[i[1]]), static_cast<int>(src[i[0]]));
        const __m128i b =
            _mm_set_epi32(static_cast<int>(src[i[3] + 1]), static_cast<int>(src[i[2] + 1]),
                          static_cast<int>(src[i[1] + 1]), static_cast<int>(src[i[0] + 1]));
        const __m128i wLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * x));
        const __m128i wHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * x + 8));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, wLo)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wLo)),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, wHi)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wHi)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) out[x] = blend(src[index[x]], src[index[x] + 1], weights[4 * x]);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RETRACE_SCALER_AVX2 1
// The same two blends eight pixels at a time, on a processor that has the 256-bit
// integer instructions (asked at run time: the program itself assumes only SSE2).
// Unpacking and packing work within each 128-bit half, so pixels 0, 1, 4, 5 are
// widened together and 2, 3, 6, 7 together, and packed back in order.
__attribute__((target("avx2"))) void blendRowsWide(const uint32_t* a, const uint32_t* b,
                                                   uint32_t* out, std::size_t n, uint32_t weight,
                                                   bool stream) {
    std::size_t x = 0;
    // Streamed past the cache from the first 32-byte boundary.
    if (stream) {
        for (; x < n && (reinterpret_cast<uintptr_t>(out + x) & 31) != 0; ++x)
            out[x] = blend(a[x], b[x], weight);
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(static_cast<short>(weight));
    const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - weight));
    for (; x + 8 <= n; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), wa),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), wb)),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), wa),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), wb)),
            8);
        if (stream) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
        }
    }
    for (; x < n; ++x) out[x] = blend(a[x], b[x], weight);
}

__attribute__((target("avx2"))) void streamCopyWide(const uint32_t* in, uint32_t* out,
                                                    std::size_t n) {
    std::size_t x = 0;
    for (; x < n && (reinterpret_cast<uintptr_t>(out + x) & 31) != 0; ++x) out[x] = in[x];
    for (; x + 8 <= n; x += 8) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)));
    }
    for (; x < n; ++x) out[x] = in[x];
}

// Across a line, eight target pixels a step from the eight source pixels at `first`
// of their group: `offsets` picks each one's pixel among them (the next one is one
// further), `weights` holds each one's weight four times over, in the halves' order.
__attribute__((target("avx2"))) void blendAcrossWide(const uint32_t* src, const int* first,
                                                     const int32_t* offsets,
                                                     const uint16_t* weights, uint32_t* out,
                                                     std::size_t groups) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i one = _mm256_set1_epi32(1);
    for (std::size_t g = 0; g < groups; ++g) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + first[g]));
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + 8 * g));
        const __m256i a = _mm256_permutevar8x32_epi32(s, o);
        const __m256i b = _mm256_permutevar8x32_epi32(s, _mm256_add_epi32(o, one));
        const __m256i wLo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 32 * g));
        const __m256i wHi =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 32 * g + 16));
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, wLo)),
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wLo)),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, wHi)),
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), wHi)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g), _mm256_packus_epi16(lo, hi));
    }
}

// Asked while the program's statics are set up, so the processor's description is
// read first here.
bool processorHasWideVectors() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool processorHasWideVectors() {
    return false;
}
#endif

}  // namespace

bool Scaler::wideVectors = processorHasWideVectors();

void expandToRgb8(const Rgb6* in, uint32_t* out, std::size_t n) {
    // Each component v to (v * 259 + 33) >> 6, which is v * 255 / 63 rounded to nearest
    // for every v from 0 to 63, four pixels at a time: red and blue in the two 16-bit
    // halves of a pixel, green apart.
    using Pixels = lanes::U32;
    using Halves = lanes::U16;
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        Pixels p;
        std::memcpy(&p, in + x, sizeof p);
        auto redBlue = reinterpret_cast<Halves>(p & 0x3F003F);
        auto green = reinterpret_cast<Halves>((p >> 8) & 0x3F);
        redBlue = (redBlue * 259 + 33) >> 6;
        green = (green * 259 + 33) >> 6;
        const Pixels e = reinterpret_cast<Pixels>(redBlue) | reinterpret_cast<Pixels>(green) << 8;
        std::memcpy(out + x, &e, sizeof e);
    }
    for (; x < n; ++x) out[x] = toRgb8(in[x]);
}

PictureRegion shownRegion(const Picture& picture, bool hideBorder) {
    if (!hideBorder) return {0, 0, picture.width, picture.height};
    const int lines = scanTiming(picture.mode).visibleLines;
    return {picture.borderLeft, picture.borderTop, picture.width - 2 * picture.borderLeft, lines};
}

Rect fitFourByThree(int areaWidth, int areaHeight) {
    Rect r;
    if (areaWidth <= 0 || areaHeight <= 0) return r;
    if (static_cast<int64_t>(areaWidth) * 3 >= static_cast<int64_t>(areaHeight) * 4) {
        r.height = areaHeight;
        r.width = std::max(1, static_cast<int>(static_cast<int64_t>(areaHeight) * 4 / 3));
    } else {
        r.width = areaWidth;
        r.height = std::max(1, static_cast<int>(static_cast<int64_t>(areaWidth) * 3 / 4));
    }
    r.x = (areaWidth - r.width) / 2;
    r.y = (areaHeight - r.height) / 2;
    return r;
}

int integerPrescale(int source, int target) {
    return source > 0 ? std::max(1, (target + source - 1) / source) : 1;
}

std::vector<Scaler::Tap> Scaler::taps(int source, int target, ScaleFilter filter) {
    std::vector<Tap> out(static_cast<std::size_t>(std::max(target, 0)));
    if (source <= 0) return out;
    if (filter == ScaleFilter::Nearest) {
        for (int o = 0; o < target; ++o) {
            const int s =
                static_cast<int>((static_cast<int64_t>(2 * o + 1) * source) / (2 * target));
            out[o] = {s, 0};
        }
        return out;
    }
    // Sample the blown-up picture (source * k texels) linearly at each target
    // pixel's centre; texel t is source pixel t / k.
    const int k = integerPrescale(source, target);
    const int64_t texels = static_cast<int64_t>(source) * k;
    for (int o = 0; o < target; ++o) {
        const double centre = (o + 0.5) * static_cast<double>(texels) / target - 0.5;
        const double left = std::floor(centre);
        const auto t0 = static_cast<int64_t>(std::clamp<double>(left, 0, texels - 1));
        const auto t1 = static_cast<int64_t>(std::clamp<double>(left + 1, 0, texels - 1));
        const auto weight = static_cast<uint32_t>(std::lround((centre - left) * 256));
        // The two texels are one source pixel, or neighbours.
        const int first = static_cast<int>(t0 / k);
        out[o] = {first, t1 / k == first ? 0u : std::min<uint32_t>(weight, 256)};
    }
    return out;
}

void Scaler::scale(const Picture& picture, const PictureRegion& region,
                   std::vector<uint32_t>& out) {
    out.resize(static_cast<std::size_t>(targetWidth_) * targetHeight_);
    scale(picture, region, out.data(), static_cast<std::size_t>(targetWidth_));
}

void Scaler::scale(const Picture& picture, const PictureRegion& region, uint32_t* out,
                   std::size_t pitch) {
    scaleRows(picture, region, out, pitch, nullptr);
}

Scaler::RowSpan Scaler::scaleChanged(const Picture& picture, const PictureRegion& region,
                                     uint32_t* out, std::size_t pitch,
                                     const std::vector<uint8_t>& changedLines) {
    if (changedLines.size() < static_cast<std::size_t>(region.y + region.height)) {
        return scaleRows(picture, region, out, pitch, nullptr);
    }
    return scaleRows(picture, region, out, pitch, changedLines.data() + region.y);
}

void Scaler::prepare(const PictureRegion& region) {
    if (region.width == tapsSourceWidth_ && region.height == tapsSourceHeight_) return;
    // Columns: a pixel of the 320-pixel modes is two dots wide, and it is the
    // pixels, not the dots, that are blown up.
    columns_ = taps(region.width, targetWidth_, filter_);
    rows_ = taps(region.height, targetHeight_, filter_);
    tapsSourceWidth_ = region.width;
    tapsSourceHeight_ = region.height;
    columnIndex_.clear();
    columnWeights_.clear();
    for (const Tap& c : columns_) {
        columnIndex_.push_back(c.first);
        columnWeights_.insert(columnWeights_.end(), 4, static_cast<uint16_t>(c.weight));
    }
    // Eight target pixels a step, where each group's pixels and their next ones lie
    // within eight source pixels (any upscale of at least 8 to 7).
    groupFirst_.clear();
    groupOffsets_.clear();
    groupWeights_.clear();
    const std::size_t groups = columns_.size() / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        const int first = columns_[8 * g].first;
        if (columns_[8 * g + 7].first + 1 - first > 7) {
            groupFirst_.clear();
            break;
        }
        groupFirst_.push_back(first);
        for (std::size_t i = 0; i < 8; ++i)
            groupOffsets_.push_back(columns_[8 * g + i].first - first);
        for (const std::size_t i : {0, 1, 4, 5, 2, 3, 6, 7}) {
            groupWeights_.insert(groupWeights_.end(), 4,
                                 static_cast<uint16_t>(columns_[8 * g + i].weight));
        }
    }
}

Scaler::RowSpan Scaler::scaleRows(const Picture& picture, const PictureRegion& region,
                                  uint32_t* out, std::size_t pitch, const uint8_t* changedLines) {
    prepare(region);
    // Row by row down the target: each target row is one scaled source line, or a
    // blend of two. A source line is scaled across when a row first needs it, into one
    // of two lines kept (the rows need their source lines in order), and a line equal
    // to one kept (the 200-row modes scan every row twice) is not scaled again: the
    // work stays in the cache, not in a whole scaled picture.
    const auto width = static_cast<std::size_t>(targetWidth_);
    for (CachedLine& c : cache_) {
        c.first = c.last = -1;
        c.pixels.resize(width);
    }
    // One pixel past the end, read with weight 0; eight for the wide steps' loads.
    sourceLine_.assign(static_cast<std::size_t>(region.width) + 8, 0);
    RowSpan drawn{targetHeight_, 0};
    for (int y = 0; y < targetHeight_; ++y) {
        const Tap& r = rows_[y];
        if (changedLines && !changedLines[r.first] && (r.weight == 0 || !changedLines[r.first + 1]))
            continue;
        drawn.first = std::min(drawn.first, y);
        drawn.end = y + 1;
        const int a = lineFor(picture, region, r.first, -1);
        const int b = r.weight == 0 ? a : lineFor(picture, region, r.first + 1, a);
        const uint32_t* line = cache_[a].pixels.data();
        uint32_t* o = out + static_cast<std::size_t>(y) * pitch;
        if (a == b) {
#if RETRACE_SCALER_AVX2
            if (wideVectors && streamOutput) {
                streamCopyWide(line, o, width);
                continue;
            }
#endif
            std::copy(line, line + width, o);
        } else {
#if RETRACE_SCALER_AVX2
            if (wideVectors) {
                blendRowsWide(line, cache_[b].pixels.data(), o, width, r.weight, streamOutput);
                continue;
            }
#endif
            blendRows(line, cache_[b].pixels.data(), o, width, r.weight);
        }
    }
    if (drawn.end == 0) drawn.first = 0;
#if RETRACE_SCALER_AVX2
    if (streamOutput) _mm_sfence();
#endif
    return drawn;
}

int Scaler::lineFor(const Picture& picture, const PictureRegion& region, int source, int keep) {
    const auto at = [&](int line) {
        return &picture
                    .pixels[static_cast<std::size_t>(region.y + line) * picture.width + region.x];
    };
    for (int c = 0; c < 2; ++c) {
        if (cache_[c].holds(source)) return c;
    }
    const Rgb6* in = at(source);
    if (knowsRepeats(picture)) {
        // A line that repeats the one above, or is repeated by the one below, is the
        // same scaled line as that one.
        const auto repeats = [&](int line) {
            return picture.repeatsLineAbove[static_cast<std::size_t>(region.y + line)] != 0;
        };
        for (int c = 0; c < 2; ++c) {
            CachedLine& k = cache_[c];
            if (k.last >= 0 && k.last + 1 == source && repeats(source)) {
                k.last = source;
                return c;
            }
            if (k.first > 0 && k.first - 1 == source && repeats(k.first)) {
                k.first = source;
                return c;
            }
        }
    } else {
        for (int c = 0; c < 2; ++c) {
            if (cache_[c].first >= 0 && std::equal(in, in + region.width, at(cache_[c].first))) {
                cache_[c].first = cache_[c].last = source;  // the same pixels: the same line
                return c;
            }
        }
    }
    // Into the line not kept for this row, the older one otherwise.
    const int slot = keep >= 0 ? 1 - keep : older_;
    older_ = 1 - slot;
    cache_[slot].first = cache_[slot].last = source;
    uint32_t* src = sourceLine_.data();
    expandToRgb8(in, src, static_cast<std::size_t>(region.width));
    src[region.width] = src[region.width - 1];  // read with weight 0 at the edge
    uint32_t* line = cache_[slot].pixels.data();
    const auto width = static_cast<std::size_t>(targetWidth_);
    // A weight of 0 blends nothing in: the pixel itself, all that nearest takes.
    std::size_t done = 0;
#if RETRACE_SCALER_AVX2
    if (wideVectors && !groupFirst_.empty()) {
        blendAcrossWide(src, groupFirst_.data(), groupOffsets_.data(), groupWeights_.data(), line,
                        groupFirst_.size());
        done = 8 * groupFirst_.size();
    }
#endif
    if (filter_ == ScaleFilter::Nearest) {
        for (std::size_t x = done; x < width; ++x) line[x] = src[columnIndex_[x]];
    } else {
        blendAcross(src, columnIndex_.data() + done, columnWeights_.data() + 4 * done, line + done,
                    width - done);
    }
    return slot;
}

void Scaler::scaleReference(const Picture& picture, const PictureRegion& region, int targetWidth,
                            int targetHeight, ScaleFilter filter, std::vector<uint32_t>& out) {
    const std::vector<Tap> columns = taps(region.width, targetWidth, filter);
    const std::vector<Tap> rows = taps(region.height, targetHeight, filter);
    const auto source = [&](int x, int line) {
        return toRgb8(picture.at(region.x + std::min(x, region.width - 1), region.y + line));
    };
    const auto across = [&](int x, int line) {
        const Tap& c = columns[x];
        const uint32_t a = source(c.first, line);
        return c.weight == 0 ? a : blend(a, source(c.first + 1, line), c.weight);
    };
    out.assign(static_cast<std::size_t>(targetWidth) * targetHeight, 0);
    for (int y = 0; y < targetHeight; ++y) {
        const Tap& r = rows[y];
        for (int x = 0; x < targetWidth; ++x) {
            const uint32_t a = across(x, r.first);
            out[static_cast<std::size_t>(y) * targetWidth + x] =
                r.weight == 0 ? a : blend(a, across(x, r.first + 1), r.weight);
        }
    }
}

}  // namespace retrace::host
