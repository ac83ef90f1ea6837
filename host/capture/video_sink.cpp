#include "host/capture/video_sink.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "host/capture/ffmpeg.h"
#include "host/capture/frame_out.h"
#include "host/capture/frame_queue.h"
#include "host/capture/video_clock.h"
#include "host/capture/yuv_writer.h"
#include "host/console.h"
#include "host/output_file.h"
#include "host/scaler.h"
#include "host/session.h"
#include "host/xray_view.h"
#include "pc/pc.h"
#include "support/fatal.h"

namespace retrace::host {

namespace {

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

class VideoSink : public FrameSink {
  public:
    VideoSink(const Options& options, std::string path)
        : path_(std::move(path)),
          hideBorder_(options.hideBorder),
          lossless_(options.videoLossless),
          constantRate_(options.videoConstantRate),
          preset_(options.videoPreset),
          scaler_(kVideoWidth, kVideoHeight,
                  options.nearest ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear),
          queue_([this](FrameQueue::Job& job) {
              // After a failed write the writer only hands the pictures back; the
              // demo's thread reports the failure.
              if (!writeFailed_) process(job);
          }) {}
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
    // The x-ray view, when the session has it on as the video starts, goes beside every
    // frame of it (host/xray_view.h).
    void joined(Session& session) override { session_ = &session; }

    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        // A frame that does not follow the one before: the run went to another moment.
        const bool moved = lastFrame_ && frameNumber != *lastFrame_ + 1;
        lastFrame_ = frameNumber;
        if (moved && clock_) clock_->resume();
        if (!picture || outputFailed()) return;
        if (!clock_) {
            rate_ = frameRateOf(picture->mode);
            clock_.emplace(rate_);
            if (lossless_) {
                width_ = picture->width * picture->dotsPerPixel;
                height_ = picture->height;
                scaler_ = Scaler(width_, height_, ScaleFilter::Nearest);
            }
            if (session_ && session_->xray()) {
                panelScale_ = xrayScaleFor(height_);
                outWidth_ = width_ + xray::kPanelWidth * panelScale_;
                outHeight_ = std::max(height_, xray::kPanelHeight * panelScale_);
            } else {
                outWidth_ = width_;
                outHeight_ = height_;
            }
            // ffmpeg is started (or the file made) by the writer, before its first
            // frame: the demo's thread, which may be a window's, does not wait for it.
            queue_.start();
            if (!queue_.threaded()) {
                std::string error;
                if (!openOutput(error)) fail(error);
                opened_ = true;
            }
        }
        ++demoFrames_;
        const uint64_t copies = clock_->copiesFor(pc.nowNs());
        if (copies == 0) return;
        if (writeFailed_) failedWrite();
        // The picture shown last again: the frame before, with nothing to copy (not
        // beside a panel, which tells of each frame).
        XrayShot shot;
        const bool panel = panelScale_ && session_->xrayShot(frameNumber, shot);
        if (!panelScale_ && lastVersion_ && *lastVersion_ == picture->version) {
            enqueue(Job{nullptr, copies, {}});
            return;
        }
        lastVersion_ = picture->version;
        std::unique_ptr<Picture> slot = queue_.freeSlot();
        slot->mode = picture->mode;
        slot->width = picture->width;
        slot->height = picture->height;
        slot->dotsPerPixel = picture->dotsPerPixel;
        slot->borderLeft = picture->borderLeft;
        slot->borderTop = picture->borderTop;
        slot->frameNumber = frameNumber;
        slot->version = picture->version;
        slot->pixels.assign(picture->pixels.begin(), picture->pixels.end());
        enqueue(Job{std::move(slot), copies, panel ? std::move(shot.panel) : RgbImage{}});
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
    using Job = FrameQueue::Job;
    // Into a timed stream the first video frames all go, repeats too: readers guess
    // a video's frame rate from its first frames' spacing (the demo's title changes
    // every tenth frame, which would make it 7 a second), and this gives them the
    // video's own.
    static constexpr uint64_t kEvenStart = 64;

    void enqueue(Job job) {
        queue_.push(std::move(job));
        if (!queue_.threaded() && writeFailed_) failedWrite();
    }
    // The panel (at scale 1) at the picture's right in a frame of outWidth_ pixels a
    // row, each of its pixels panelScale_ times panelScale_.
    void putBeside(uint32_t* frame, const RgbImage& panel) const {
        if (panel.rgb.empty()) return;
        const int k = panelScale_;
        for (int y = 0; y < panel.height * k && y < outHeight_; ++y) {
            const uint8_t* from = &panel.rgb[static_cast<std::size_t>(y / k) * panel.width * 3];
            uint32_t* to = frame + static_cast<std::size_t>(y) * outWidth_ + width_;
            for (int x = 0; x < panel.width * k; ++x) {
                const uint8_t* c = from + x / k * 3;
                to[x] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
            }
        }
    }

    void joinWriter() {
        queue_.finish();
        sendTail();
    }

    // One frame, written `copies` times: without a picture the frame before again;
    // otherwise the picture scaled, and only the rows that differ from the frame
    // before converted. Into a timed stream a frame goes once, at its video frame,
    // and only when it differs from the one before; a repeat is the reader's to show.
    void process(Job& job) {
        if (!opened_) {
            opened_ = true;
            if (!openOutput(openError_)) {
                writeFailed_ = true;
                return;
            }
        }
        bool changed = false;
        if (job.picture) {
            const Picture& p = *job.picture;
            if (lossless_) {
                // Scaled straight into the buffer that goes down the pipe.
                auto* out = reinterpret_cast<uint32_t*>(raw_.fill());
                scaler_.scale(p, shownRegion(p, false), out, static_cast<std::size_t>(outWidth_));
                if (panelScale_) putBeside(out, job.beside);
            } else {
                std::swap(pixels_, previousPixels_);
                if (panelScale_) {
                    scaler_.scale(p, shownRegion(p, hideBorder_), scaled_);
                    pixels_.assign(static_cast<std::size_t>(outWidth_) * outHeight_, 0);
                    for (int y = 0; y < height_; ++y) {
                        std::copy_n(&scaled_[static_cast<std::size_t>(y) * width_], width_,
                                    &pixels_[static_cast<std::size_t>(y) * outWidth_]);
                    }
                    putBeside(pixels_.data(), job.beside);
                } else {
                    scaler_.scale(p, shownRegion(p, hideBorder_), pixels_);
                }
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
        if (!openError_.empty()) fail(openError_);
        if (!useFfmpeg_) fail("cannot write '" + path_ + "': " + std::strerror(writeErrno_));
        const int status = waitForFfmpeg();
        fail("ffmpeg stopped taking frames for '" + path_ + "' (" + describeExit(status) + ")");
    }
    void reportFailedWrite() {
        if (!openError_.empty()) {
            message("--video: " + openError_);
        } else if (!useFfmpeg_) {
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

    // The file, or ffmpeg with the stream into its pipe.
    bool openOutput(std::string& error) {
        if (!useFfmpeg_) return yuv_.open(path_, outWidth_, outHeight_, rate_, error);
        timed_ = !lossless_ && encodesWithX264() && !constantRate_;
        int fd = -1;
        if (!startFfmpeg(ffmpegArguments(), ffmpeg_, fd, error)) return false;
        openPipeStream(fd);
        return true;
    }

    // The usual players want 4:2:0 in these containers, and get x264.
    bool encodesWithX264() const { return hasExtension(path_, {".mp4", ".m4v", ".mov", ".mkv"}); }

    std::vector<std::string> ffmpegArguments() const {
        std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel",
                                      "error",  "-nostdin",     "-y"};
        if (lossless_) {
            addLosslessArguments(args);
        } else {
            addStreamArguments(args);
            if (encodesWithX264()) addX264Arguments(args);
        }
        // An MP4 whose index comes at its end plays only once ffmpeg has written it, which
        // a full disk or a lost machine prevents: in fragments of at most a second, each
        // with its own index, all that was written before plays. The index of the
        // fragments at the start (global_sidx) gives players the whole file's length.
        if (hasExtension(path_, {".mp4", ".m4v", ".mov"})) {
            for (const char* a : {"-movflags", "+frag_keyframe+empty_moov+default_base_moof+dash",
                                  "-frag_duration", "1000000"})
                args.emplace_back(a);
        }
        // As a URL of the file protocol: a name that begins with '-' or holds a ':' is
        // still the file's.
        args.push_back("file:" + path_);
        return args;
    }

    std::string rateArgument() const {
        return std::to_string(rate_.numerator) + "/" + std::to_string(rate_.denominator);
    }

    // x264 by itself takes one and a half threads a core and, at 960 rows, seven for
    // its look-ahead; on a machine that also runs the demo they spend more on waking
    // each other than they gain (a third more wall time for the same work here). One a
    // core, and a look-ahead of a quarter of them, keep it moving.
    static unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

    // The picture as the beam drew it, each pixel its dots wide: 8-bit RGB from the
    // scanout into x264's RGB form at quantiser 0, which loses nothing and, unlike an
    // intra-only codec, spends next to nothing on a frame that did not change (FFV1,
    // even in 24 slices on 15 threads, takes twice the time here, for a third to a
    // fifth of the size); in Matroska whatever the file's name. ffmpeg's one thread
    // that reads the frames and hands them over is what limits it: more than six
    // encoding threads only wait on it, and cost a fifth more time in waking.
    void addLosslessArguments(std::vector<std::string>& args) const {
        const std::string size = std::to_string(outWidth_) + "x" + std::to_string(outHeight_);
        for (const std::string& a :
             {std::string("-f"),          std::string("rawvideo"),
              std::string("-pix_fmt"),    std::string("bgr0"),
              std::string("-video_size"), size,
              std::string("-framerate"),  rateArgument(),
              std::string("-i"),          std::string("pipe:0"),
              std::string("-c:v"),        std::string("libx264rgb"),
              std::string("-qp"),         std::string("0"),
              std::string("-preset"),     std::string("ultrafast"),
              std::string("-threads"),    std::to_string(std::min(cores(), 6u)),
              std::string("-f"),          std::string("matroska")})
            args.push_back(a);
    }

    // Into x264 the frames go down the pipe as 4:2:0 (half the bytes of RGB) in
    // Matroska, each with its moment, and only when the picture changed: a quarter of
    // the demo's frames repeat the one before, and x264 spends on each of those most
    // of what a new picture costs it. So the video has a variable frame rate, on the
    // grid of the first mode's exact rate (the time base is that rate's period: every
    // frame starts on a whole period, and ffmpeg keeps the moments as they are). With
    // --video-constant-rate, and into the other containers, every frame of the video
    // goes down the pipe in turn, as YUV4MPEG2, which says its own size and rate. (Not
    // the timed stream with ffmpeg's own repeats: it moves a picture that follows a
    // held one a frame early.)
    void addStreamArguments(std::vector<std::string>& args) const {
        if (timed_) {
            for (const std::string& a :
                 {std::string("-f"), std::string("matroska"), std::string("-i"),
                  std::string("pipe:0"), std::string("-fps_mode"), std::string("vfr"),
                  std::string("-r"), rateArgument()})
                args.push_back(a);
        } else {
            for (const char* a : {"-f", "yuv4mpegpipe", "-i", "pipe:0"}) args.emplace_back(a);
        }
    }

    void addX264Arguments(std::vector<std::string>& args) const {
        for (const std::string& a :
             {std::string("-pix_fmt"), std::string("yuv420p"), std::string("-threads"),
              std::to_string(cores()), std::string("-x264-params"),
              "lookahead-threads=" + std::to_string((cores() + 3) / 4), std::string("-preset"),
              preset_})
            args.push_back(a);
    }

    // The stream into ffmpeg's pipe, `fd`: the lossless frames as they are, the others
    // as YUV4MPEG2 or Matroska.
    void openPipeStream(int fd) {
        if (lossless_) {
            raw_.openPipe(fd);
            raw_.setFrame(static_cast<std::size_t>(outWidth_) * outHeight_ * sizeof(uint32_t), "");
        } else {
            // The stream's header goes at once: an ffmpeg gone already is a failed write.
            PipeSignalHeld held;
            yuv_.openPipe(fd, outWidth_, outHeight_, rate_,
                          timed_ ? YuvWriter::Stream::Matroska : YuvWriter::Stream::Y4m);
        }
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
        return waitForExit(ffmpeg_);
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
    int width_ = kVideoWidth, height_ = kVideoHeight;        // the picture
    int outWidth_ = kVideoWidth, outHeight_ = kVideoHeight;  // the video, panel included
    int panelScale_ = 0;                                     // 0: no x-ray panel
    Session* session_ = nullptr;
    std::vector<uint32_t> scaled_;  // the picture, before it goes beside the panel
    Scaler scaler_;
    FrameRate rate_;
    std::optional<VideoClock> clock_;
    std::optional<uint64_t> lastFrame_;  // the frame that ended last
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

    std::atomic<bool> writeFailed_ = false;
    int writeErrno_ = 0;                   // set before writeFailed_, read after it
    bool opened_ = false;                  // the writer's: the output is open (or failed to)
    std::string openError_;                // why it failed to open; set before writeFailed_
    std::optional<uint64_t> lastVersion_;  // of the picture handed to the writer last
    // The writer's own: the frame scaled last and the one before it.
    std::vector<uint32_t> pixels_, previousPixels_;
    FrameQueue queue_;  // last: its thread goes before what it works with
};

}  // namespace

std::unique_ptr<FrameSink> makeVideoSink(const Options& options, std::string& error) {
    auto sink = std::make_unique<VideoSink>(options, options.videoPath);
    if (!sink->start(error)) return nullptr;
    return sink;
}

}  // namespace retrace::host
