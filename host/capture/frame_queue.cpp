/*
 * Passes pictures from the demo to a writer thread and their slots back again. The demo takes a
 * slot with freeSlot, fills it and pushes it in a job; the writer processes the job and releases
 * the slot. One mutex guards the queue, the free slots and the counts, and one condition variable
 * serves both sides, hence notify_all.
 */
#include "host/capture/frame_queue.h"

#include "host/thread_name.h"

namespace retrace::host {

namespace {

#if defined(__EMSCRIPTEN__)
constexpr bool kWriterThread = false;
#else
constexpr bool kWriterThread = true;
#endif

}  // namespace

void FrameQueue::start() {
    if (kWriterThread && !writer_.joinable()) {
        writer_ = std::thread([this] {
            nameThisThread("retrace-video");
            writeFrames();
        });
    }
}

std::unique_ptr<Picture> FrameQueue::freeSlot() {
    std::unique_lock lock(mutex_);
    // With three slots in use and none free, a fourth is made if fewer than 140 jobs were pushed;
    // otherwise the caller waits.
    if (free_.empty() && (slots_ < kSlots || (pushed_ < kStartJobs && slots_ < kStartSlots))) {
        ++slots_;
        return std::make_unique<Picture>();
    }
    changed_.wait(lock, [this] { return !free_.empty(); });
    auto slot = std::move(free_.back());
    free_.pop_back();
    return slot;
}

void FrameQueue::push(Job job) {
    if (!writer_.joinable()) {
        process_(job);
        release(std::move(job.picture));
        return;
    }
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++pushed_;
    changed_.notify_all();
}

void FrameQueue::release(std::unique_ptr<Picture> picture) {
    if (!picture) return;
    std::lock_guard lock(mutex_);
    // One of the start's, freed once another waits for the demo already; while none
    // does, the demo may be waiting for it.
    if (slots_ > kSlots && !free_.empty()) {
        // The picture is destroyed with the parameter, and the count falls towards kSlots.
        --slots_;
        return;
    }
    free_.push_back(std::move(picture));
    changed_.notify_all();
}

// The writer thread: every job in order until the end of the run.
void FrameQueue::writeFrames() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job.copies == 0) return;
        // Done outside the lock, so the demo can push meanwhile.
        process_(job);
        release(std::move(job.picture));
    }
}

void FrameQueue::finish() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Queued behind the real jobs, so they are all done before the writer meets it and
        // returns.
        jobs_.push_back(Job{});
        changed_.notify_all();
    }
    writer_.join();
}

}  // namespace retrace::host
