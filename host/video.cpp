#include "host/video.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "host/console.h"
#include "host/output_file.h"
#include "pc/pc.h"
#include "support/fatal.h"
#include "support/lanes.h"

extern char** environ;

namespace retrace::host {

FrameRate frameRateOf(VideoMode mode) {
    const ScanTiming& t = scanTiming(mode);
    const uint64_t num = t.dotClockHz;
    const uint64_t den = static_cast<uint64_t>(t.dotsPerLine) * t.linesPerFrame;
    const uint64_t g = std::gcd(num, den);
    return {num / g, den / g};
}

uint64_t VideoClock::copiesFor(uint64_t endNs) {
    if (!started_) {
        started_ = true;
        firstEndNs_ = endNs;
        written_ = 1;
        return 1;
    }
    // Video frame n (from 0) stands for the moment firstEnd + n periods; a frame that
    // ends at `endNs` covers the video frames due up to its own moment.
    const long double periods = static_cast<long double>(endNs - firstEndNs_) * rate_.numerator /
                                (static_cast<long double>(rate_.denominator) * 1e9L);
    const auto due = static_cast<uint64_t>(std::llround(periods)) + 1;
    if (due <= written_) return 0;
    const uint64_t copies = due - written_;
    written_ = due;
    return copies;
}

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
    pipeBytes_ = size > 0 ? static_cast<std::size_t>(size) : std::size_t{1} << 20;
#endif
}

void FrameOut::setFrame(std::size_t bytes, const std::string& header) {
    bytes_ = bytes;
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
    if (filling_ >= 0) return frame(filling_);
    const auto count = static_cast<int>(buffers_.size());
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
        if (last_ >= next) ++last_;
        uint8_t* b = buffers_[static_cast<std::size_t>(next)].get();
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

bool YuvWriter::open(const std::string& path, int width, int height, FrameRate rate,
                     std::string& error, Stream stream) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    open(file, width, height, rate, stream);
    return true;
}

void YuvWriter::open(std::FILE* file, int width, int height, FrameRate rate, Stream stream) {
    out_.openFile(file);
    start(width, height, rate, stream);
}

void YuvWriter::openPipe(int fd, int width, int height, FrameRate rate, Stream stream) {
    out_.openPipe(fd);
    start(width, height, rate, stream);
}

namespace {

// Matroska's pieces: an element is its ID, its size as a variable-length number, then
// its bytes.
void putSize(std::string& out, uint64_t size, int length = 0) {
    if (length == 0) {
        length = 1;
        while (length < 8 && size >= (uint64_t{1} << (7 * length)) - 1) ++length;
    }
    for (int i = length - 1; i >= 0; --i) {
        auto byte = static_cast<uint8_t>(size >> (8 * i));
        if (i == length - 1) byte |= static_cast<uint8_t>(0x80 >> (length - 1));
        out.push_back(static_cast<char>(byte));
    }
}
void putId(std::string& out, uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (id >> shift) out.push_back(static_cast<char>(id >> shift & 255));
    }
}
std::string element(uint32_t id, const std::string& body) {
    std::string out;
    putId(out, id);
    putSize(out, body.size());
    return out + body;
}
std::string unsignedElement(uint32_t id, uint64_t value, int bytes = 0) {
    if (bytes == 0) {
        bytes = 1;
        while (bytes < 8 && value >> (8 * bytes)) ++bytes;
    }
    std::string body;
    for (int i = bytes - 1; i >= 0; --i) body.push_back(static_cast<char>(value >> (8 * i) & 255));
    return element(id, body);
}

// The stream's head: one video track of raw 4:2:0 frames, moments in nanoseconds, and
// a segment of unknown size, since the stream is written as it goes.
std::string matroskaHead(int width, int height, FrameRate rate) {
    const std::string ebml =
        element(0x1A45DFA3, unsignedElement(0x4286, 1) + unsignedElement(0x42F7, 1) +
                                unsignedElement(0x42F2, 4) + unsignedElement(0x42F3, 8) +
                                element(0x4282, "matroska") + unsignedElement(0x4287, 4) +
                                unsignedElement(0x4285, 2));
    std::string segment;
    putId(segment, 0x18538067);
    putSize(segment, (uint64_t{1} << 56) - 1, 8);  // all ones: unknown
    const std::string info =
        element(0x1549A966, unsignedElement(0x2AD7B1, 1) + element(0x4D80, "retrace") +
                                element(0x5741, "retrace"));
    // Chroma sited in the middle of its 2x2 block, as each sample is the block's mean.
    const std::string colour =
        element(0x55B0, unsignedElement(0x55B7, 2) + unsignedElement(0x55B8, 2));
    const std::string video =
        element(0xE0, unsignedElement(0xB0, static_cast<uint64_t>(width)) +
                          unsignedElement(0xBA, static_cast<uint64_t>(height)) +
                          element(0x2EB524, "I420") + colour);
    const std::string track = element(
        0xAE,
        unsignedElement(0xD7, 1) + unsignedElement(0x73C5, 1) + unsignedElement(0x83, 1) +
            unsignedElement(0x9C, 0) +
            unsignedElement(0x23E383, (rate.denominator * 1'000'000'000u + rate.numerator / 2) /
                                          rate.numerator) +
            element(0x86, "V_UNCOMPRESSED") + video);
    return ebml + segment + info + element(0x1654AE6B, track);
}

// A frame's head: a cluster of its own at the frame's moment, holding one block.
constexpr std::size_t kClusterHead = 4 + 8 + 10 + 1 + 8 + 4;
std::array<uint8_t, kClusterHead> clusterHead(uint64_t ns, std::size_t frameBytes) {
    std::string out;
    putId(out, 0x1F43B675);
    putSize(out, 10 + 1 + 8 + 4 + frameBytes, 8);
    out += unsignedElement(0xE7, ns, 8);
    putId(out, 0xA3);
    putSize(out, 4 + frameBytes, 8);
    out += std::string("\x81\x00\x00\x80", 4);  // track 1, at the cluster's moment, a key frame
    std::array<uint8_t, kClusterHead> head{};
    std::memcpy(head.data(), out.data(), head.size());
    return head;
}

}  // namespace

void YuvWriter::start(int width, int height, FrameRate rate, Stream stream) {
    width_ = width;
    height_ = height;
    rate_ = rate;
    stream_ = stream;
    const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
    const std::size_t bytes = static_cast<std::size_t>(width) * height + 2 * chroma;
    std::string header;
    if (stream == Stream::Matroska) {
        out_.setFrame(bytes, "");
        header = matroskaHead(width, height, rate);
    } else {
        out_.setFrame(bytes, "FRAME\n");
        char line[128];
        const int n =
            std::snprintf(line, sizeof line, "YUV4MPEG2 W%d H%d F%llu:%llu Ip A1:1 C420jpeg\n",
                          width, height, static_cast<unsigned long long>(rate.numerator),
                          static_cast<unsigned long long>(rate.denominator));
        header.assign(line, static_cast<std::size_t>(n));
    }
    // A failure here shows at the first frame.
    headerFailed_ = !out_.writeOnce(header.data(), header.size());
}

namespace {

inline uint8_t lumaOf(uint32_t p) {
    const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// The same conversion, sixteen pixels of two rows at a time, in the vector extensions
// of support/lanes.h; the figures are those of lumaOf and of the chroma loop below.
using lanes::U16;

// Eight pixels of 0x00RRGGBB as red, green and blue lanes.
inline void channels(const uint32_t* p, U16& red, U16& green, U16& blue) {
    U16 lo, hi;
    std::memcpy(&lo, p, sizeof lo);
    std::memcpy(&hi, p + 4, sizeof hi);
    const U16 blueGreen = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
    red = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15) & 255;
    green = blueGreen >> 8;
    blue = blueGreen & 255;
}
inline U16 lumaLanes(U16 red, U16 green, U16 blue) {
    return ((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16;  // at most 56228: 16 bits
}
inline lanes::U8 bytes(U16 lo, U16 hi) {
    return lanes::narrow(reinterpret_cast<lanes::I16>(lo), reinterpret_cast<lanes::I16>(hi));
}

void convertRowPair(const uint32_t* top, const uint32_t* bottom, std::size_t width,
                    uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    for (std::size_t x = 0; x < width; x += 16) {
        U16 r[4], g[4], b[4];  // top 0..7, top 8..15, bottom 0..7, bottom 8..15
        channels(top + x, r[0], g[0], b[0]);
        channels(top + x + 8, r[1], g[1], b[1]);
        channels(bottom + x, r[2], g[2], b[2]);
        channels(bottom + x + 8, r[3], g[3], b[3]);
        lanes::store(lumaTop + x, bytes(lumaLanes(r[0], g[0], b[0]), lumaLanes(r[1], g[1], b[1])));
        lanes::store(lumaBottom + x,
                     bytes(lumaLanes(r[2], g[2], b[2]), lumaLanes(r[3], g[3], b[3])));
        // The rounded mean of each 2x2 block: columns added down, then in pairs across.
        const auto mean = [](const U16* c) {
            const U16 lo = c[0] + c[2], hi = c[1] + c[3];
            const U16 sum = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14) +
                            __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
            return reinterpret_cast<lanes::I16>((sum + 2) >> 2);
        };
        const lanes::I16 red = mean(r), green = mean(g), blue = mean(b);
        const lanes::I16 u = ((-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128;
        const lanes::I16 v = ((112 * red - 94 * green - 18 * blue + 128) >> 8) + 128;
        const lanes::U8 uv = lanes::narrow(u, v);  // eight of each
        std::memcpy(cb + x / 2, &uv, 8);
        std::memcpy(cr + x / 2, reinterpret_cast<const uint8_t*>(&uv) + 8, 8);
    }
}

}  // namespace

bool YuvWriter::writeFrame(const uint32_t* pixels) {
    if (!out_.isOpen()) return false;
    convert(pixels, nullptr);
    return writeConverted();
}

bool YuvWriter::convert(const uint32_t* pixels, const uint32_t* previous) {
    const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    // Into a free buffer; the frame converted last is in another one when the frames
    // are lent to a pipe, and then the rows that did not change are copied from it.
    const uint8_t* before = out_.last();
    uint8_t* luma = out_.fill();
    if (!before) previous = nullptr;
    if (before == luma) before = nullptr;
    uint8_t* cb = luma + static_cast<std::size_t>(width_) * height_;
    uint8_t* cr = cb + static_cast<std::size_t>(cw) * ch;
    const auto width = static_cast<std::size_t>(width_);
    // Two rows at a time, the rows of one line of chroma samples; a pair equal to the
    // frame before keeps what was converted for it.
    bool changed = !previous;
    for (int cy = 0; cy < ch; ++cy) {
        const int y0 = 2 * cy, rows = 2 * cy + 1 < height_ ? 2 : 1;
        const uint32_t* top = pixels + static_cast<std::size_t>(y0) * width;
        if (previous &&
            std::equal(top, top + rows * width, previous + static_cast<std::size_t>(y0) * width)) {
            if (before) {
                const std::size_t lumaAt = static_cast<std::size_t>(y0) * width;
                const std::size_t chromaAt = static_cast<std::size_t>(cy) * cw;
                std::memcpy(luma + lumaAt, before + lumaAt, rows * width);
                std::memcpy(cb + chromaAt, before + (cb - luma) + chromaAt,
                            static_cast<std::size_t>(cw));
                std::memcpy(cr + chromaAt, before + (cr - luma) + chromaAt,
                            static_cast<std::size_t>(cw));
            }
            continue;
        }
        changed = true;
        if (rows == 2 && width % 16 == 0) {
            uint8_t* out = luma + static_cast<std::size_t>(y0) * width;
            convertRowPair(top, top + width, width, out, out + width,
                           cb + static_cast<std::size_t>(cy) * cw,
                           cr + static_cast<std::size_t>(cy) * cw);
            continue;
        }
        for (int r = 0; r < rows; ++r) {
            const uint32_t* in = top + r * width;
            uint8_t* out = luma + static_cast<std::size_t>(y0 + r) * width;
            for (std::size_t x = 0; x < width; ++x) out[x] = lumaOf(in[x]);
        }
        // Each chroma sample from the mean colour of its 2x2 block (clipped at odd edges).
        const uint32_t* bottom = rows == 2 ? top + width : top;
        for (int cx = 0; cx < cw; ++cx) {
            const int x0 = 2 * cx, x1 = std::min(x0 + 1, width_ - 1);
            const uint32_t q[4] = {top[x0], top[x1], bottom[x0], bottom[x1]};
            int r = 2, g = 2, b = 2;  // rounds the mean of four
            for (uint32_t p : q) {
                r += p >> 16 & 255;
                g += p >> 8 & 255;
                b += p & 255;
            }
            r >>= 2;
            g >>= 2;
            b >>= 2;
            const std::size_t i = static_cast<std::size_t>(cy) * cw + cx;
            cb[i] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            cr[i] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
    return changed;
}

bool YuvWriter::writeConverted() {
    return !headerFailed_ && stream_ == Stream::Y4m && out_.send();
}

bool YuvWriter::writeConvertedAt(uint64_t index) {
    if (headerFailed_ || stream_ != Stream::Matroska) return false;
    // Frame n's moment, n periods in, to the nearest nanosecond: close enough for the
    // reader to place it on the video's exact frame grid again. Whole multiples of
    // the rate's numerator apart, so that nothing overflows.
    const uint64_t whole = index / rate_.numerator, part = index % rate_.numerator;
    const uint64_t ns =
        whole * rate_.denominator * 1'000'000'000u +
        (part * rate_.denominator * 1'000'000'000u + rate_.numerator / 2) / rate_.numerator;
    const auto head =
        clusterHead(ns, static_cast<std::size_t>(width_) * height_ +
                            2 * static_cast<std::size_t>((width_ + 1) / 2) * ((height_ + 1) / 2));
    return out_.send(head.data(), head.size());
}

bool YuvWriter::close() {
    if (!out_.isOpen()) return true;
    return out_.close();
}

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

namespace {

// ffmpeg as a child process; WebAssembly starts none, and writes its video as .y4m.
int spawnFfmpeg(pid_t* pid, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const* argv) {
#ifdef __EMSCRIPTEN__
    (void)pid, (void)actions, (void)attr, (void)argv;
    return ENOSYS;
#else
    return posix_spawnp(pid, "ffmpeg", actions, attr, argv, environ);
#endif
}

// Writes down ffmpeg's pipe with SIGPIPE held back in this thread: a dead ffmpeg shows
// as a failed write (EPIPE), and the signal that the write raised is taken here, so it
// ends nothing. Everywhere else SIGPIPE keeps its default: when the reader of the
// program's own output goes away, the program ends as any tool in a pipeline does.
class PipeSignalHeld {
  public:
    PipeSignalHeld() {
#ifndef __EMSCRIPTEN__
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
#endif
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld() {
#ifndef __EMSCRIPTEN__
        const int error = errno;
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&previous_, SIGPIPE)) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = error;
#endif
    }

  private:
#ifndef __EMSCRIPTEN__
    sigset_t pipe_{}, previous_{};
#endif
};

std::string describeExit(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool hasExtension(const std::string& path, std::initializer_list<const char*> extensions) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* e : extensions) {
        if (ext == e) return true;
    }
    return false;
}

// The kinds of video written: YUV4MPEG2 by the program itself, the rest by ffmpeg.
const std::initializer_list<const char*> kVideoExtensions{".mp4",  ".m4v", ".mov", ".mkv",
                                                          ".webm", ".avi", ".nut", ".y4m"};
constexpr const char* kVideoExtensionList = ".mp4, .m4v, .mov, .mkv, .webm, .avi, .nut or .y4m";

// The frames' work apart from the demo's: the writer thread scales and converts each
// new picture, only the rows that changed, and sends the frame down the pipe, while
// the demo runs on and ffmpeg encodes. WebAssembly, which starts no thread here, does
// the same work in line.
#if defined(__EMSCRIPTEN__)
constexpr bool kWriterThread = false;
#else
constexpr bool kWriterThread = true;
#endif

class VideoSink : public FrameSink {
  public:
    VideoSink(const Options& options, std::string path)
        : path_(std::move(path)),
          hideBorder_(options.hideBorder),
          lossless_(options.videoLossless),
          constantRate_(options.videoConstantRate),
          preset_(options.videoPreset),
          scaler_(kVideoWidth, kVideoHeight,
                  options.nearest ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear) {}
    ~VideoSink() override {
        std::string ignored;
        stop(ignored);
    }

    // Before the run: the kind of video and the place for it; ffmpeg, when it is there
    // and the file is not meant to be YUV4MPEG2. No file is made yet.
    bool start(std::string& error) {
        if (!hasExtension(path_, kVideoExtensions)) {
            error = "--video: '" + path_ + "' is no kind of video this program writes (" +
                    kVideoExtensionList + ")";
            return false;
        }
        if (lossless_) {
            if (!onPath("ffmpeg")) {
                error = "--video-lossless: no ffmpeg on PATH";
                return false;
            }
            useFfmpeg_ = true;
        } else if (!hasExtension(path_, {".y4m"})) {
            // Without ffmpeg only YUV4MPEG2 can be written, and never under another
            // file's name: raw video is about 130 MB a second.
            if (!onPath("ffmpeg")) {
                error = "--video: no ffmpeg on PATH to write '" + path_ +
                        "': install ffmpeg, or name a .y4m video";
                return false;
            }
            useFfmpeg_ = true;
        }
        if (std::string why = checkOutputPath(path_); !why.empty()) {
            error = "--video: cannot write '" + path_ + "': " + why;
            return false;
        }
        return true;
    }

    bool wantsPicture(uint64_t) override { return true; }

    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        if (!picture || outputFailed()) return;
        if (!clock_) {
            rate_ = frameRateOf(picture->mode);
            clock_.emplace(rate_);
            if (lossless_) {
                width_ = picture->width * picture->dotsPerPixel;
                height_ = picture->height;
                scaler_ = Scaler(width_, height_, ScaleFilter::Nearest);
            }
            std::string error;
            if (!openOutput(error)) fail(error);
            if (kWriterThread) writer_ = std::thread([this] { writeFrames(); });
        }
        ++demoFrames_;
        const uint64_t copies = clock_->copiesFor(pc.nowNs());
        if (copies == 0) return;
        if (writeFailed_) failedWrite();
        // The picture shown last again: the frame before, with nothing to copy.
        if (lastVersion_ && *lastVersion_ == picture->version) {
            enqueue(Job{nullptr, copies});
            return;
        }
        lastVersion_ = picture->version;
        std::unique_ptr<Picture> slot = freeSlot();
        slot->mode = picture->mode;
        slot->width = picture->width;
        slot->height = picture->height;
        slot->dotsPerPixel = picture->dotsPerPixel;
        slot->borderLeft = picture->borderLeft;
        slot->borderTop = picture->borderTop;
        slot->frameNumber = frameNumber;
        slot->version = picture->version;
        slot->pixels.assign(picture->pixels.begin(), picture->pixels.end());
        enqueue(Job{std::move(slot), copies});
    }

    void finish(uint64_t) override {
        if (!clock_ || outputFailed()) return;
        joinWriter();
        if (writeFailed_) {
            reportFailedWrite();
            return;
        }
        std::string why;
        if (!stop(why)) {
            message("--video: " + why);
            setOutputFailed();
            return;
        }
        // The video's frames, the demo's they come from (fewer or more where a mode's
        // rate differs from the first one's), and those of a timed stream that are
        // repeats, left for the player to show by holding the frame before.
        const uint64_t written = clock_->written();
        std::string repeats = "repeats included";
        if (timed_)
            repeats = std::to_string(written - std::min(written, sent_)) +
                      " repeats left out (a player holds the frame before)";
        std::fprintf(stderr,
                     "retrace: video: %llu frames at %.4f fps written to %s, from %llu frames of "
                     "the demo; %s\n",
                     static_cast<unsigned long long>(written), rate_.perSecond(), path_.c_str(),
                     static_cast<unsigned long long>(demoFrames_), repeats.c_str());
    }

  private:
    struct Job {
        std::unique_ptr<Picture> picture;  // null: the frame before again
        uint64_t copies = 0;               // 0: the end of the run
    };
    static constexpr std::size_t kSlots = 3;  // the frame being written and two queued
    // Into a timed stream the first video frames all go, repeats too: readers guess
    // a video's frame rate from its first frames' spacing (the demo's title changes
    // every tenth frame, which would make it 7 a second), and this gives them the
    // video's own.
    static constexpr uint64_t kEvenStart = 64;

    void enqueue(Job job) {
        if (!writer_.joinable()) {
            process(job);
            release(std::move(job.picture));
            if (writeFailed_) failedWrite();
            return;
        }
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }

    // A picture to copy the next frame into: a new one while there are fewer than
    // kSlots, else one the writer has finished with.
    std::unique_ptr<Picture> freeSlot() {
        std::unique_lock lock(mutex_);
        if (free_.empty() && slots_ < kSlots) {
            ++slots_;
            return std::make_unique<Picture>();
        }
        changed_.wait(lock, [this] { return !free_.empty(); });
        auto slot = std::move(free_.back());
        free_.pop_back();
        return slot;
    }
    void release(std::unique_ptr<Picture> picture) {
        if (!picture) return;
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(picture));
        changed_.notify_all();
    }

    // The writer thread: every job in order until the end of the run. After a failed
    // write it only hands the pictures back; the demo's thread reports the failure.
    void writeFrames() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            if (job.copies == 0) return;
            if (!writeFailed_) process(job);
            release(std::move(job.picture));
        }
    }
    void joinWriter() {
        if (writer_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                jobs_.push_back(Job{});
                changed_.notify_all();
            }
            writer_.join();
        }
        sendTail();
    }

    // One frame, written `copies` times: without a picture the frame before again;
    // otherwise the picture scaled, and only the rows that differ from the frame
    // before converted. Into a timed stream a frame goes once, at its video frame,
    // and only when it differs from the one before; a repeat is the reader's to show.
    void process(Job& job) {
        bool changed = false;
        if (job.picture) {
            const Picture& p = *job.picture;
            if (lossless_) {
                // Scaled straight into the buffer that goes down the pipe.
                scaler_.scale(p, shownRegion(p, false), reinterpret_cast<uint32_t*>(raw_.fill()),
                              static_cast<std::size_t>(width_));
            } else {
                std::swap(pixels_, previousPixels_);
                scaler_.scale(p, shownRegion(p, hideBorder_), pixels_);
                changed = yuv_.convert(pixels_.data(), previousPixels_.size() == pixels_.size()
                                                           ? previousPixels_.data()
                                                           : nullptr);
            }
        }
        PipeSignalHeld held;
        if (timed_) {
            for (uint64_t i = 0; i < job.copies; ++i) {
                const uint64_t index = videoFrames_ + i;
                if (((i == 0 && changed) || index < kEvenStart) && !sendAt(index)) return;
            }
            videoFrames_ += job.copies;
            return;
        }
        for (uint64_t i = 0; i < job.copies; ++i) {
            const bool ok = lossless_ ? raw_.send() : yuv_.writeConverted();
            if (!ok) {
                writeErrno_ = errno;
                writeFailed_ = true;
                return;
            }
        }
    }

    bool sendAt(uint64_t index) {
        if (yuv_.writeConvertedAt(index)) {
            if (!lastSent_ || index != *lastSent_) ++sent_;
            lastSent_ = index;
            return true;
        }
        writeErrno_ = errno;
        writeFailed_ = true;
        return false;
    }

    // The end of a timed stream: the last frame shows until the video's end, which the
    // reader learns from it being sent again for the last few video frames (three: a
    // file whose last frames are evenly spaced ends where the video does, the frames
    // that the encoder holds back for reordering included).
    void sendTail() {
        if (!timed_ || writeFailed_ || !lastSent_ || *lastSent_ + 1 >= videoFrames_) return;
        PipeSignalHeld held;
        const uint64_t from = std::max(*lastSent_ + 1, videoFrames_ < 3 ? 0 : videoFrames_ - 3);
        for (uint64_t i = from; i < videoFrames_; ++i) {
            if (!sendAt(i)) return;
        }
    }

    // A write that failed in the writer thread, reported in the demo's.
    [[noreturn]] void failedWrite() {
        joinWriter();
        if (!useFfmpeg_) fail("cannot write '" + path_ + "': " + std::strerror(writeErrno_));
        const int status = waitForFfmpeg();
        fail("ffmpeg stopped taking frames for '" + path_ + "' (" + describeExit(status) + ")");
    }
    void reportFailedWrite() {
        if (!useFfmpeg_) {
            message("--video: cannot write '" + path_ + "': " + std::strerror(writeErrno_));
        } else {
            const int status = waitForFfmpeg();
            message("--video: ffmpeg stopped taking frames for '" + path_ + "' (" +
                    describeExit(status) + ")");
        }
        setOutputFailed();
        std::string ignored;
        stop(ignored);
    }

    bool openOutput(std::string& error) {
        if (!useFfmpeg_) return yuv_.open(path_, kVideoWidth, kVideoHeight, rate_, error);
        int fds[2];
        if (::pipe(fds) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
#if defined(F_SETPIPE_SZ)
        // A frame is 1.8 MB: the larger the pipe, the fewer turns we and ffmpeg take
        // on it. The system's limit (1 MB unless raised) may refuse more; that is fine.
        (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
        // ffmpeg gets its own process group, so that Ctrl+C on the terminal stops the
        // demo, which then closes the pipe and lets ffmpeg finish the file.
        std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel",
                                      "error",  "-nostdin",     "-y"};
        // x264 by itself takes one and a half threads a core and, at 960 rows, seven
        // for its look-ahead; on a machine that also runs the demo they spend more on
        // waking each other than they gain (a third more wall time for the same work
        // here). One a core, and a look-ahead of a quarter of them, keep it moving.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::string threads = std::to_string(cores);
        if (lossless_) {
            // The picture as the beam drew it, each pixel its dots wide: 8-bit RGB from
            // the scanout into x264's RGB form at quantiser 0, which loses nothing and,
            // unlike an intra-only codec, spends next to nothing on a frame that did not
            // change (FFV1, even in 24 slices on 15 threads, takes twice the time here,
            // for a third to a fifth of the size); in Matroska whatever the file's name. ffmpeg's
            // one thread that reads the frames and hands them over is what limits it: more than six
            // encoding threads only wait on it, and cost a fifth more time in waking.
            const std::string losslessThreads = std::to_string(std::min(cores, 6u));
            const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
            const std::string rate =
                std::to_string(rate_.numerator) + "/" + std::to_string(rate_.denominator);
            for (const std::string& a : {std::string("-f"),          std::string("rawvideo"),
                                         std::string("-pix_fmt"),    std::string("bgr0"),
                                         std::string("-video_size"), size,
                                         std::string("-framerate"),  rate,
                                         std::string("-i"),          std::string("pipe:0"),
                                         std::string("-c:v"),        std::string("libx264rgb"),
                                         std::string("-qp"),         std::string("0"),
                                         std::string("-preset"),     std::string("ultrafast"),
                                         std::string("-threads"),    losslessThreads,
                                         std::string("-f"),          std::string("matroska")})
                args.push_back(a);
        } else {
            // The usual players want 4:2:0 in these containers, and get x264.
            const bool x264 = hasExtension(path_, {".mp4", ".m4v", ".mov", ".mkv"});
            // Into x264 the frames go down the pipe as 4:2:0 (half the bytes of RGB) in
            // Matroska, each with its moment, and only when the picture changed: a
            // quarter of the demo's frames repeat the one before, and x264 spends on
            // each of those most of what a new picture costs it. So the video has a
            // variable frame rate, on the grid of the first mode's exact rate (the time
            // base is that rate's period: every frame starts on a whole period, and
            // ffmpeg keeps the moments as they are). With --video-constant-rate, and
            // into the other containers, every frame of the video goes down the pipe in
            // turn, as YUV4MPEG2, which says its own size and rate. (Not the timed
            // stream with ffmpeg's own repeats: it moves a picture that follows a held
            // one a frame early.)
            timed_ = x264 && !constantRate_;
            if (timed_) {
                const std::string rate =
                    std::to_string(rate_.numerator) + "/" + std::to_string(rate_.denominator);
                for (const std::string& a :
                     {std::string("-f"), std::string("matroska"), std::string("-i"),
                      std::string("pipe:0"), std::string("-fps_mode"), std::string("vfr"),
                      std::string("-r"), rate})
                    args.push_back(a);
            } else {
                for (const char* a : {"-f", "yuv4mpegpipe", "-i", "pipe:0"}) args.emplace_back(a);
            }
            if (x264) {
                for (const std::string& a :
                     {std::string("-pix_fmt"), std::string("yuv420p"), std::string("-threads"),
                      threads, std::string("-x264-params"),
                      "lookahead-threads=" + std::to_string((cores + 3) / 4),
                      std::string("-preset"), preset_})
                    args.push_back(a);
            }
        }
        // As a URL of the file protocol: a name that begins with '-' or holds a ':' is
        // still the file's.
        args.push_back("file:" + path_);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = spawnFfmpeg(&ffmpeg_, &actions, &attr, argv.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(fds[0]);
        if (rc != 0) {
            ::close(fds[1]);
            error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
            return false;
        }
        if (lossless_) {
            raw_.openPipe(fds[1]);
            raw_.setFrame(static_cast<std::size_t>(width_) * height_ * sizeof(uint32_t), "");
        } else {
            // The stream's header goes at once: an ffmpeg gone already is a failed write.
            PipeSignalHeld held;
            yuv_.openPipe(fds[1], kVideoWidth, kVideoHeight, rate_,
                          timed_ ? YuvWriter::Stream::Matroska : YuvWriter::Stream::Y4m);
        }
        return true;
    }

    // Reported once; the run ends, since every later frame would be lost as well.
    [[noreturn]] void fail(const std::string& why) {
        message("--video: " + why);
        setOutputFailed();
        std::string ignored;
        stop(ignored);
        throw QuitRequest{kOutputFailedStatus};
    }

    // The stream into the file or the pipe, flushed and closed: false when that failed.
    bool closeStream() {
        if (!raw_.isOpen()) return yuv_.close();
        return raw_.close();
    }

    // Closes the pipe and waits for ffmpeg: its exit status.
    int waitForFfmpeg() {
        {
            PipeSignalHeld held;
            closeStream();
        }
        int status = 0;
        if (ffmpeg_ > 0) {
            while (::waitpid(ffmpeg_, &status, 0) < 0 && errno == EINTR) {
            }
            ffmpeg_ = -1;
        }
        return status;
    }

    // Lets the writer finish, then closes the output; false, with the reason, when
    // anything of it failed.
    bool stop(std::string& why) {
        joinWriter();
        if (!useFfmpeg_) {
            if (yuv_.close()) return true;
            why = "cannot write '" + path_ + "': " + std::strerror(errno);
            return false;
        }
        bool closed = true;
        {
            PipeSignalHeld held;
            closed = closeStream();
        }
        const bool running = ffmpeg_ > 0;
        const int status = waitForFfmpeg();
        if (running && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            why = "ffmpeg failed writing '" + path_ + "' (" + describeExit(status) + ")";
            return false;
        }
        if (!closed) {
            why = "ffmpeg did not take every frame for '" + path_ + "'";
            return false;
        }
        return true;
    }

    std::string path_;
    bool hideBorder_;
    bool lossless_;
    bool constantRate_;
    std::string preset_;
    bool useFfmpeg_ = false;
    int width_ = kVideoWidth, height_ = kVideoHeight;
    Scaler scaler_;
    FrameRate rate_;
    std::optional<VideoClock> clock_;
    YuvWriter yuv_;
    // Into ffmpeg with moments (H.264 into the usual containers): the frames that
    // differ from the one before, each at its video frame.
    bool timed_ = false;
    uint64_t videoFrames_ = 0;          // the writer's: video frames due so far
    std::optional<uint64_t> lastSent_;  // the video frame sent last
    uint64_t sent_ = 0;                 // the video frames sent
    uint64_t demoFrames_ = 0;           // the demo's frames seen since the first
    FrameOut raw_;                      // the lossless frames
    pid_t ffmpeg_ = -1;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::unique_ptr<Picture>> free_;
    std::size_t slots_ = 0;
    std::atomic<bool> writeFailed_ = false;
    int writeErrno_ = 0;                   // set before writeFailed_, read after it
    std::optional<uint64_t> lastVersion_;  // of the picture handed to the writer last
    // The writer's own: the frame scaled last and the one before it.
    std::vector<uint32_t> pixels_, previousPixels_;
};

}  // namespace

std::unique_ptr<FrameSink> makeVideoSink(const Options& options, std::string& error) {
    auto sink = std::make_unique<VideoSink>(options, options.videoPath);
    if (!sink->start(error)) return nullptr;
    return sink;
}

}  // namespace retrace::host
