#pragma once
// The frames' work apart from the demo's: a writer thread takes each new picture in
// turn (a copy, in one of a few slots that go round) and does with it what the video
// does (scaling, conversion, the write down the pipe), while the demo runs on and
// ffmpeg encodes. WebAssembly, which starts no thread here, does the same work in line.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/image_io.h"
#include "pc/picture.h"

namespace retrace::host {

class FrameQueue {
  public:
    struct Job {
        std::unique_ptr<Picture> picture;  // null: the frame before again
        uint64_t copies = 0;               // 0: the end of the run
        RgbImage beside;                   // drawn at the picture's right (the x-ray panel)
    };

    // `process` does a job's work, in the writer thread.
    explicit FrameQueue(std::function<void(Job&)> process) : process_(std::move(process)) {}
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;
    ~FrameQueue() { finish(); }

    // The writer thread, where there is one.
    void start();
    bool threaded() const { return writer_.joinable(); }
    // A picture to copy the next frame into: a new one while there are fewer than
    // kSlots (or, in the first kStartJobs jobs, kStartSlots), else one the writer has
    // finished with (waiting for it).
    std::unique_ptr<Picture> freeSlot();
    // The job to the writer; without one, done at once.
    void push(Job job);
    // Every job pushed done, and the thread gone.
    void finish();

  private:
    static constexpr std::size_t kSlots = 3;  // the frame being written and two queued
    // While the encoder starts (a tenth of a second before it reads a frame, and up to
    // a second or two before it keeps pace on a busy machine) the frames of the first
    // two seconds wait in as many slots as it takes, up to a second's worth, so that
    // the demo does not wait; the slots beyond kSlots go as the writer catches up.
    static constexpr std::size_t kStartJobs = 140;
    static constexpr std::size_t kStartSlots = 70;
    void release(std::unique_ptr<Picture> picture);
    void writeFrames();

    std::function<void(Job&)> process_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::unique_ptr<Picture>> free_;
    std::size_t slots_ = 0;
    std::size_t pushed_ = 0;  // jobs so far
};

}  // namespace retrace::host
