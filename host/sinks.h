#pragma once
// The headless sinks: frame dumps (raw and PNG) and replay checksums.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/session.h"

namespace retrace::host {

// The raw dump: the first 64000 bytes of video memory, then 256 DAC entries of red,
// green and blue (0..63 each): 64768 bytes.
std::vector<uint8_t> rawDump(const Pc& pc);

class DumpSink : public FrameSink {
  public:
    // The PNGs dot for dot as scanned out, or with `fourByThree` at 4:3 as the window
    // shows them (--aspect 4:3; `hideBorder` and `nearest` as the window has them).
    DumpSink(std::vector<FrameRange> frames, std::filesystem::path rawDir,
             std::filesystem::path pngDir, bool fourByThree = false, bool hideBorder = false,
             bool nearest = false)
        : frames_(std::move(frames)),
          rawDir_(std::move(rawDir)),
          pngDir_(std::move(pngDir)),
          fourByThree_(fourByThree),
          hideBorder_(hideBorder),
          nearest_(nearest) {}
    bool wantsPicture(uint64_t frameNumber) override;
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    // The PNGs show the x-ray view beside the picture while the session has it on.
    void joined(Session& session) override { session_ = &session; }
    // A listed frame the run never reached fails it, with a message.
    void finish(uint64_t framesCompleted) override;

  private:
    Session* session_ = nullptr;
    std::vector<FrameRange> frames_;
    std::filesystem::path rawDir_, pngDir_;
    bool fourByThree_, hideBorder_, nearest_;
};

// The scanned-out picture's hash: the XXH3 of its width and height (32 bits each, in
// one 64-bit word) followed by each line's hash, the XXH3 of the line's pixels
// (0x00RRGGBB, four bytes each, lowest first). A line flagged as repeating the line
// above has that line's hash.
uint64_t pictureHash(const Picture& picture);

// The same hash of one picture after another, keeping each line's hash: a line that
// has not changed since the picture it last hashed (by the picture's line versions) is
// not read again.
class PictureHasher {
  public:
    uint64_t hash(const Picture& picture);

  private:
    const Picture* last_ = nullptr;
    uint64_t version_ = 0;
    int width_ = 0;
    std::vector<uint64_t> words_;  // the size word, then each line's hash
    uint64_t hash_ = 0;            // the last picture's, once hashed_
    bool hashed_ = false;
};

// One line a chosen moment: "LABEL FRAME mode=M framebuffer=HASH palette=HASH
// picture=HASH", the checksums of the raw dump's two parts and of the picture as the
// beam scanned it out (border included), as the frame ends. A moment names where it
// falls, and the run checks that it does:
//   SCREEN+N, SCREEN#k+N    N frames after the screen's (k-th) enter, while it is on
//   after-SCREEN[#k]+N      N frames after it left, before the next screen is entered
//   F, A-B, every N, ...    frames, wherever they fall: a frame list's items
//   end                     the state as the program ends (no picture: mode and memory)
// A moment whose screen is not on at its frame, or that is never reached, is an error
// of the run: a message on standard error and exit status 2.
struct Moment : When {
    bool afterLeave = false;
    bool atEnd = false;
    FrameRange frames;  // with `frame` set: the frames of the item (`frame` its first)
};

class ChecksumSink : public FrameSink {
  public:
    ChecksumSink(Session& session, std::vector<Moment> moments, std::unique_ptr<LineOutput> out);
    bool wantsPicture(uint64_t frameNumber) override;
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    void screenEntered(std::string_view name, uint64_t frame) override;
    void screenLeft(std::string_view name, uint64_t frame) override;
    void finish(uint64_t framesCompleted) override;

  private:
    struct Placed {
        uint64_t frame;
        std::string label;
        Moment moment;
    };
    struct Occurrence {
        std::string screen;
        int count = 0;
        bool operator==(const Occurrence&) const = default;
    };
    void place(const Occurrence& at, bool afterLeave, uint64_t frame);
    [[noreturn]] void fail(const std::string& message);
    // False when the line could not be written (the output has said so).
    bool write(const std::string& label, uint64_t frame, const Pc& pc, const Picture* picture);
    void writeLast(uint64_t framesCompleted);

    Session& session_;
    std::vector<FrameRange> frames_;  // the moments by frame number
    std::vector<Moment> pending_;     // the others, until placed
    std::vector<Placed> placed_;
    PictureHasher hasher_;
    std::optional<Occurrence> onScreen_;  // entered and not yet left
    std::optional<Occurrence> lastLeft_;
    const Pc* pc_ = nullptr;
    bool failed_ = false;
    std::unique_ptr<LineOutput> out_;
    std::string line_;  // the line being written
};

// "600,1000-2000 every 10,runSphereMapping+20,after-runZoomDistort+10,end": empty on success, else
// what is wrong.
std::string parseMoments(const std::string& text, std::vector<Moment>& out);

}  // namespace retrace::host
