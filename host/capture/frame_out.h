#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace retrace::host {

// Frames on their way out, each in a buffer of its own with room for a header
// before it: into a file through stdio, or into a pipe. Into a pipe the buffers'
// pages are lent (vmsplice) rather than copied: neither this process nor the
// reader then pays for the pipe's own pages, which is most of what a pipe costs at
// 130 MB a second. A lent buffer must not change until the reader has read it, so
// a buffer is filled again only once more than the pipe holds has been sent after
// it; the reader (ffmpeg) reads the pipe, it does not splice it on.
class FrameOut {
  public:
    FrameOut() = default;
    FrameOut(const FrameOut&) = delete;
    FrameOut& operator=(const FrameOut&) = delete;
    ~FrameOut();
    void openFile(std::FILE* file);  // which the FrameOut then owns
    void openPipe(int fd);           // the same
    bool isOpen() const { return file_ || fd_ >= 0; }
    // Written once, copied, before the first frame. False when the write fails.
    bool writeOnce(const void* bytes, std::size_t size);
    // Every frame is `bytes` long, after a header of `header` (which may be empty).
    void setFrame(std::size_t bytes, const std::string& header);
    // A buffer for the next frame, free to fill; the frame filled last, until then,
    // stays in last() (null before the first).
    uint8_t* fill();
    const uint8_t* last() const { return last_ < 0 ? nullptr : frame(last_); }
    // The frame filled last, sent once more. False, with errno, when that failed.
    bool send();
    // The same after a header of its own, `head`, which is copied into the stream
    // (the frame's buffer may still be in the pipe: its bytes must not change).
    bool send(const void* head, std::size_t headBytes);
    // The buffers stay until the FrameOut goes: after close() the reader may still be
    // reading lent pages, so their owner waits for it (ffmpeg's exit) first.
    bool close();

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    uint8_t* frame(int i) const { return buffers_[static_cast<std::size_t>(i)].get() + kLead; }
    bool writeAll(const uint8_t* bytes, std::size_t size);
    static constexpr std::size_t kLead = 4096;  // the frame starts on a page; its header before

    std::FILE* file_ = nullptr;
    int fd_ = -1;
    bool lend_ = false;          // vmsplice into the pipe (else write)
    std::size_t pipeBytes_ = 0;  // what the pipe holds
    std::size_t bytes_ = 0;
    std::string header_;
    std::vector<std::unique_ptr<uint8_t, Free>> buffers_;
    std::vector<uint64_t> sentAfter_;  // per buffer: `sent_` once it was last sent
    uint64_t sent_ = 0;                // bytes sent since the stream was opened
    int last_ = -1, filling_ = -1;
};

}  // namespace retrace::host
