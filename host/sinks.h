#pragma once
// The headless sinks: frame dumps (raw and PNG), replay checksums, and the progress
// line on a terminal.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "host/session.h"

namespace retrace::host {

// The raw dump: the first 64000 bytes of video memory, then 256 DAC entries of red,
// green and blue (0..63 each): 64768 bytes.
std::vector<uint8_t> rawDump(const Pc& pc);

class DumpSink : public FrameSink {
  public:
    DumpSink(std::vector<FrameRange> frames, std::filesystem::path rawDir,
             std::filesystem::path pngDir)
        : frames_(std::move(frames)), rawDir_(std::move(rawDir)), pngDir_(std::move(pngDir)) {}
    bool wantsPicture(uint64_t frameNumber) const override;
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;

  private:
    std::vector<FrameRange> frames_;
    std::filesystem::path rawDir_, pngDir_;
};

// One line a chosen moment: "SCREEN+N FRAME framebuffer=HASH palette=HASH", the
// checksums of the raw dump's two parts as the frame ends.
class ChecksumSink : public FrameSink {
  public:
    ChecksumSink(std::vector<When> moments, std::FILE* out)
        : pending_(std::move(moments)), out_(out) {}
    ~ChecksumSink() override;
    bool wantsPicture(uint64_t) const override { return false; }
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    void screenEntered(std::string_view name, uint64_t frame) override;

  private:
    struct Placed {
        uint64_t frame;
        std::string label;
    };
    std::vector<When> pending_;
    std::vector<Placed> placed_;
    std::vector<std::pair<std::string, int>> enters_;
    std::FILE* out_;
};

// "600,runSphereMapping+20": empty on success, else what is wrong.
std::string parseMoments(const std::string& text, std::vector<When>& out);

// One line on a terminal, rewritten a few times a second.
class ProgressSink : public FrameSink {
  public:
    explicit ProgressSink(const Session& session) : session_(session) {}
    bool wantsPicture(uint64_t) const override { return false; }
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    void finish(uint64_t framesCompleted) override;

  private:
    const Session& session_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown_{};
    bool shown_ = false;
};

uint64_t fnv1a(const uint8_t* data, std::size_t size);

}  // namespace retrace::host
