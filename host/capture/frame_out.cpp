/*
 * Sends frames of one fixed size to a file or a pipe from page-aligned buffers kept as a ring. The
 * stream is opened first, then setFrame gives the size; after that each frame is a fill() followed
 * by a send(), and a further send() repeats the last frame. `last_` and `filling_` index the ring,
 * while `sent_` and `sentAfter_` tell when a lent buffer has left the pipe and may be filled
 * again.
 */
#include "host/capture/frame_out.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace retrace::host {

FrameOut::~FrameOut() {
    close();
}

void FrameOut::openFile(std::FILE* file) {
    file_ = file;
}

void FrameOut::openPipe(int fd) {
    fd_ = fd;
#if defined(__linux__)
    lend_ = true;
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    // If the size cannot be read, 1 MB is assumed; a guess above the real size only delays the
    // reuse of buffers.
    pipeBytes_ = size > 0 ? static_cast<std::size_t>(size) : std::size_t{1} << 20;
#endif
}

void FrameOut::setFrame(std::size_t bytes, const std::string& header) {
    bytes_ = bytes;
    // The header has to fit in the lead before the frame, so anything past 4096 bytes is cut off.
    header_ = header.substr(0, kLead);
    buffers_.clear();
    sentAfter_.clear();
    last_ = filling_ = -1;
}

bool FrameOut::writeOnce(const void* bytes, std::size_t size) {
    if (file_) return std::fwrite(bytes, 1, size, file_) == size && !std::ferror(file_);
    if (fd_ < 0) return false;
    // Copied, not lent: the caller's bytes may change as soon as this returns.
    const bool lend = lend_;
    lend_ = false;
    const bool ok = writeAll(static_cast<const uint8_t*>(bytes), size);
    lend_ = lend;
    return ok;
}

uint8_t* FrameOut::fill() {
    // A buffer taken but not yet sent is handed out again, so repeated calls do not use up the
    // ring.
    if (filling_ >= 0) return frame(filling_);
    const auto count = static_cast<int>(buffers_.size());
    // The slot after the last one sent is the oldest. With a pipe of 1048576 bytes and a buffer
    // last sent when the count stood at 2000000, it is free from 3048577 on.
    int next = last_ < 0 ? 0 : (last_ + 1) % std::max(count, 1);
    if (!lend_ && count > 0) {
        next = 0;  // copied out: the one buffer is filled again in place
    } else if (count == 0 || next == last_ ||
               sent_ - sentAfter_[static_cast<std::size_t>(next)] <= pipeBytes_) {
        // The oldest buffer may still be in the pipe: one more, in its place in the ring.
        const std::size_t size = (kLead + bytes_ + 4095) / 4096 * 4096;
        buffers_.emplace(buffers_.begin() + next,
                         static_cast<uint8_t*>(std::aligned_alloc(4096, size)));
        if (!buffers_[static_cast<std::size_t>(next)]) throw std::bad_alloc();
        sentAfter_.emplace(sentAfter_.begin() + next, 0);
        // The insertion moved the last frame's buffer up by one, so its index follows.
        if (last_ >= next) ++last_;
        uint8_t* b = buffers_[static_cast<std::size_t>(next)].get();
        // The header ends exactly where the frame starts, so both go out as one run of bytes. It
        // is written once per buffer and survives refilling, which touches only the frame.
        std::memcpy(b + kLead - header_.size(), header_.data(), header_.size());
    }
    filling_ = next;
    return frame(filling_);
}

bool FrameOut::send() {
    if (filling_ >= 0) {
        last_ = filling_;
        filling_ = -1;
    }
    if (last_ < 0 || !isOpen()) return false;
    const uint8_t* start = frame(last_) - header_.size();
    const std::size_t size = header_.size() + bytes_;
    if (file_) return std::fwrite(start, 1, size, file_) == size && !std::ferror(file_);
    if (!writeAll(start, size)) return false;
    // Noted at each send, repeats included, so the wait for reuse counts from the latest one.
    sentAfter_[static_cast<std::size_t>(last_)] = sent_;
    return true;
}

bool FrameOut::send(const void* head, std::size_t headBytes) {
    if (filling_ >= 0) {
        last_ = filling_;
        filling_ = -1;
    }
    if (last_ < 0 || !isOpen()) return false;
    if (file_) {
        return std::fwrite(head, 1, headBytes, file_) == headBytes &&
               std::fwrite(frame(last_), 1, bytes_, file_) == bytes_ && !std::ferror(file_);
    }
    if (!writeOnce(head, headBytes) || !writeAll(frame(last_), bytes_)) return false;
    sentAfter_[static_cast<std::size_t>(last_)] = sent_;
    return true;
}

bool FrameOut::writeAll(const uint8_t* bytes, std::size_t size) {
    while (size > 0) {
#if defined(__linux__)
        ssize_t n;
        if (lend_) {
            iovec part{const_cast<uint8_t*>(bytes), size};
            n = ::vmsplice(fd_, &part, 1, 0);
        } else {
            n = ::write(fd_, bytes, size);
        }
#else
        const ssize_t n = ::write(fd_, bytes, size);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A pipe may take only part of the bytes; the loop goes on with the rest.
        bytes += n;
        size -= static_cast<std::size_t>(n);
        sent_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool FrameOut::close() {
    bool ok = true;
    if (file_) {
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        // fclose may change errno, so the reason for a failed flush is kept and put back.
        const int error = errno;
        ok = std::fclose(file_) == 0 && flushed;
        if (!flushed) errno = error;
        file_ = nullptr;
    }
    if (fd_ >= 0) {
        ok = ::close(fd_) == 0;
        fd_ = -1;
    }
    return ok;
}

}  // namespace retrace::host
