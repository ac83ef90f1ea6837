#pragma once
// The contact sheet: one PNG with a labelled thumbnail of every screen of a run.
//
// The thumbnail of a screen is the frame nearest the middle of its time between
// enter and leave. The length is known only when the screen leaves, so while it
// runs the sink keeps thumbnails of the frames at offsets 1, 2, 3, 4, 6, 8, 12,
// 16, ... after the enter (each within half as much again of the one before) and
// picks among them at the leave. A screen that leaves before its first frame ends
// gets the next frame the run scans out.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/image_io.h"
#include "host/scaler.h"
#include "host/session.h"

namespace retrace::host {

constexpr int kThumbWidth = 320;
constexpr int kThumbHeight = 240;

// True for the offsets after a screen's enter whose frames are kept as candidates.
bool isCandidateOffset(uint64_t offset);

// Draws `text` in the adapter's 8x8 font, `scale` image pixels a font pixel, with
// its top left corner at (x, y); clipped to the image.
void drawLabel(RgbImage& image, int x, int y, const std::string& text, int scale, uint32_t rgb);

class ContactSheetSink : public FrameSink {
  public:
    ContactSheetSink(std::filesystem::path path, bool hideBorder, bool nearest);
    bool wantsPicture(uint64_t frameNumber) override;
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    void screenEntered(std::string_view name, uint64_t frame) override;
    void screenLeft(std::string_view name, uint64_t frame) override;
    void finish(uint64_t framesCompleted) override;
    // With the session's x-ray view on, each thumbnail has the view's panel beside it,
    // at half its size.
    void joined(Session& session) override { session_ = &session; }

    // The sheet as it stands: the thumbnails chosen so far, in the order of the run.
    RgbImage sheet() const;

  private:
    struct Candidate {
        uint64_t offset = 0;
        std::vector<uint32_t> pixels;
    };
    struct Entry {
        std::string label;
        uint64_t enterFrame = 0;
        std::vector<Candidate> candidates;
        std::vector<uint32_t> chosen;  // empty until the screen has its thumbnail
    };
    void choose(std::size_t index, uint64_t leaveFrame);
    // The thumbnail of frame `frameNumber`, tileWidth_ pixels a row.
    std::vector<uint32_t> thumbnail(const Picture& picture, uint64_t frameNumber);

    std::filesystem::path path_;
    bool hideBorder_;
    Scaler scaler_;
    std::vector<Entry> entries_;
    bool open_ = false;                 // the last entry's screen is running
    std::vector<std::size_t> waiting_;  // entries that take the next frame there is
    std::vector<uint32_t> scaled_;
    Session* session_ = nullptr;
    int tileWidth_ = kThumbWidth;  // the thumbnail, with the panel when there is one
};

}  // namespace retrace::host
