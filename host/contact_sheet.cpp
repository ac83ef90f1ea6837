/*
 * Collects one thumbnail a screen while a run plays and writes them all as a single labelled PNG
 * at the end. Entering a screen appends an entry, and the frames that follow are scaled into
 * candidates for the last entry. Leaving it, entering another or finishing the run settles which
 * candidate stays. An entry left without one goes on a waiting list, which the next picture
 * delivered serves before anything else. The sheet is laid out from the entries only when asked
 * for.
 */
#include "host/contact_sheet.h"

#include <algorithm>
#include <cstdio>

#include "host/console.h"
#include "host/xray_view.h"
#include "pc/adapter_font.h"
#include "support/fatal.h"

namespace retrace::host {

namespace {

constexpr int kColumns = 4;
constexpr int kGap = 8;
constexpr int kLabelScale = 2;
// Two text rows of 8 font pixels at scale 2 make 16, plus 4 pixels above and 4 below: 24.
constexpr int kLabelBand = 8 * kLabelScale + 8;
constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kLabelColour = 0xF0F0F0;

// Pixels outside the image are dropped here, which is the clipping drawLabel relies on for long
// labels.
void put(RgbImage& image, int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
}

}  // namespace

// True for powers of two and three times them: 12 halves to 3 and passes, 10 halves to 5 and does
// not. Zero is turned away first because halving it would never end.
bool isCandidateOffset(uint64_t offset) {
    if (offset == 0) return false;
    while (offset % 2 == 0) offset /= 2;
    return offset == 1 || offset == 3;
}

void drawLabel(RgbImage& image, int x, int y, const std::string& text, int scale, uint32_t rgb) {
    const uint8_t* font = adapterFont8x8();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps character codes above 127 from becoming negative indices where char is
        // signed.
        const uint8_t* glyph = font + static_cast<uint8_t>(text[i]) * 8;
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                // The top bit of a glyph row is its leftmost pixel.
                if (!(glyph[row] & (0x80 >> col))) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        put(image, x + (static_cast<int>(i) * 8 + col) * scale + dx,
                            y + row * scale + dy, rgb);
                    }
                }
            }
        }
    }
}

ContactSheetSink::ContactSheetSink(std::filesystem::path path, bool hideBorder, bool nearest)
    : path_(std::move(path)),
      hideBorder_(hideBorder),
      scaler_(kThumbWidth, kThumbHeight,
              nearest ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear) {}

// Matches the conditions under which frameEnded uses a picture; change the two together. The
// comparison with the enter frame comes before the subtraction, which is unsigned and would wrap.
bool ContactSheetSink::wantsPicture(uint64_t frameNumber) {
    if (entries_.empty()) return false;
    if (!waiting_.empty()) return true;
    return open_ && frameNumber > entries_.back().enterFrame &&
           isCandidateOffset(frameNumber - entries_.back().enterFrame);
}

void ContactSheetSink::frameEnded(uint64_t frameNumber, const Picture* picture, Pc&) {
    if (!picture || entries_.empty()) return;
    if (!waiting_.empty()) {
        const std::vector<uint32_t> thumb = thumbnail(*picture, frameNumber);
        // All waiting entries share this one frame, which may also become a candidate of the
        // running screen below.
        for (std::size_t i : waiting_) entries_[i].chosen = thumb;
        waiting_.clear();
    }
    Entry& entry = entries_.back();
    if (!open_ || frameNumber <= entry.enterFrame ||
        !isCandidateOffset(frameNumber - entry.enterFrame))
        return;
    Candidate c;
    c.offset = frameNumber - entry.enterFrame;
    c.pixels = thumbnail(*picture, frameNumber);
    entry.candidates.push_back(std::move(c));
}

std::vector<uint32_t> ContactSheetSink::thumbnail(const Picture& picture, uint64_t frameNumber) {
    scaler_.scale(picture, shownRegion(picture, hideBorder_), scaled_);
    XrayShot shot;
    if (!session_ || !session_->xrayShot(frameNumber, shot)) return scaled_;
    // The panel at scale 1 (416 x 480), each pixel the mean of a square of four.
    tileWidth_ = kThumbWidth + xray::kPanelWidth / 2;
    std::vector<uint32_t> tile(static_cast<std::size_t>(tileWidth_) * kThumbHeight, 0);
    for (int y = 0; y < kThumbHeight; ++y) {
        std::copy_n(&scaled_[static_cast<std::size_t>(y) * kThumbWidth], kThumbWidth,
                    &tile[static_cast<std::size_t>(y) * tileWidth_]);
        for (int x = 0; x < xray::kPanelWidth / 2; ++x) {
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int k = 0; k < 4; ++k) {
                    // k runs over the 2x2 square: its low bit picks the column, its high bit the
                    // row.
                    const int px = 2 * x + k % 2, py = 2 * y + k / 2;
                    sum +=
                        shot.panel.rgb[(static_cast<std::size_t>(py) * shot.panel.width + px) * 3 +
                                       static_cast<std::size_t>(c)];
                }
                // Adding 2 rounds to nearest: a sum of 43 gives 45 / 4 = 11. Red goes in first and
                // so ends in the top byte.
                rgb = rgb << 8 | (sum + 2) / 4;
            }
            tile[static_cast<std::size_t>(y) * tileWidth_ + kThumbWidth + x] = rgb;
        }
    }
    return tile;
}

void ContactSheetSink::screenEntered(std::string_view name, uint64_t frame) {
    // A screen still running is closed at the frame where the next one enters.
    if (open_) choose(entries_.size() - 1, frame);
    int count = 1;
    for (const auto& e : entries_) {
        // The " #" keeps a longer name that merely begins with this one from counting. A second
        // visit to "fire" becomes "fire #2".
        if (e.label == name || e.label.rfind(std::string(name) + " #", 0) == 0) ++count;
    }
    Entry entry;
    entry.label = std::string(name) + (count > 1 ? " #" + std::to_string(count) : "");
    entry.enterFrame = frame;
    entries_.push_back(std::move(entry));
    open_ = true;
}

void ContactSheetSink::screenLeft(std::string_view, uint64_t frame) {
    if (!open_) return;
    choose(entries_.size() - 1, frame);
    open_ = false;
}

// Picks the candidate nearest the middle of the screen's time, or queues the entry for the next
// picture when there is none.
void ContactSheetSink::choose(std::size_t index, uint64_t leaveFrame) {
    Entry& entry = entries_[index];
    const uint64_t length = leaveFrame - entry.enterFrame;
    const Candidate* best = nullptr;
    for (const auto& c : entry.candidates) {
        if (c.offset > length) continue;
        const auto distance = [&](uint64_t o) {
            // Compares doubled offsets with the length, so an odd length needs no rounding and the
            // unsigned difference never wraps. For length 10, offsets 4 and 6 are both 2 away, and
            // the strict comparison below keeps the earlier, 4.
            return o * 2 > length ? o * 2 - length : length - o * 2;
        };
        if (!best || distance(c.offset) < distance(best->offset)) best = &c;
    }
    if (best) {
        entry.chosen = best->pixels;
    } else {
        waiting_.push_back(index);
    }
    entry.candidates.clear();
}

RgbImage ContactSheetSink::sheet() const {
    const int count = static_cast<int>(entries_.size());
    // At least one column even with no entries, since the row count divides by it. Five entries
    // give 4 columns and (5 + 3) / 4 = 2 rows.
    const int columns = std::max(1, std::min(kColumns, count));
    const int rows = std::max(1, (count + columns - 1) / columns);
    RgbImage image;
    image.width = kGap + columns * (tileWidth_ + kGap);
    image.height = kGap + rows * (kThumbHeight + kLabelBand + kGap);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) put(image, x, y, kBackground);
    }
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries_[i];
        const int left = kGap + (i % columns) * (tileWidth_ + kGap);
        const int top = kGap + (i / columns) * (kThumbHeight + kLabelBand + kGap);
        for (int y = 0; y < kThumbHeight; ++y) {
            for (int x = 0; x < tileWidth_; ++x) {
                // An entry still waiting for its picture shows as a black tile.
                put(image, left + x, top + y,
                    e.chosen.empty() ? 0 : e.chosen[static_cast<std::size_t>(y) * tileWidth_ + x]);
            }
        }
        drawLabel(image, left, top + kThumbHeight + 4, e.label, kLabelScale, kLabelColour);
    }
    return image;
}

void ContactSheetSink::finish(uint64_t framesCompleted) {
    if (open_) {
        // The screen running at the end counts as left here; if it has no candidate, no later
        // frame fills it.
        choose(entries_.size() - 1, framesCompleted);
        open_ = false;
    }
    std::string error;
    if (!writePng(path_, sheet(), error)) {
        message("--contact-sheet: " + error);
        setOutputFailed();
        return;
    }
    std::fprintf(stderr, "retrace: contact sheet of %zu screens written to %s\n", entries_.size(),
                 path_.c_str());
}

}  // namespace retrace::host
