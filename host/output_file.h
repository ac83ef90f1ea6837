#pragma once
// The host's outputs (dumps, trace, checksums, video, contact sheet, screenshots) are
// written in full or reported as failed: every write, flush and close is checked, and
// a failure is said once, naming the file and the system's reason.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace retrace::host {

// The exit status of a run that could not write an output in full.
constexpr int kOutputFailedStatus = 3;

// Writes `size` bytes to `path`, all or nothing: a regular file (or a new one) is
// written under a temporary name beside it and renamed over `path` once every byte is
// written and closed, so a failure leaves nothing behind; anything else standing at
// `path` (a device, a pipe) is written straight. Empty on success, else the reason.
std::string writeWholeFile(const std::filesystem::path& path, const void* data, std::size_t size);

// Whether a file can be made at `path`, asked before the run: its folder exists and
// takes a new file, and `path` is not a directory. Empty when it can, else the
// reason. Nothing is left behind.
std::string checkOutputPath(const std::filesystem::path& path);

// Standard streams that were closed when the program started are opened on /dev/null,
// so that no file the program opens takes their numbers. Call first.
void reserveStandardStreams();
// Whether standard output was closed before reserveStandardStreams.
bool standardOutputWasClosed();

// A text output written a line at a time and flushed at each (the trace, the
// checksums); "-" is standard output. The first failure is reported on standard error
// ("retrace: OPTION: cannot write 'PATH': REASON") and nothing more is written.
class LineOutput {
  public:
    // `linesAsTheyCome`: each line flushed as it is written, for a reader that follows
    // the output while the run goes on; without it, a regular file is written a
    // buffer at a time (and flushed as it closes), anything else still a line at a time.
    explicit LineOutput(std::string option, bool linesAsTheyCome = true)
        : option_(std::move(option)), linesAsTheyCome_(linesAsTheyCome) {}
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;
    ~LineOutput();
    // False, with the message in `error`, when the file cannot be opened.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // False once the output has failed.
    bool writeLine(const std::string& line);
    // Flushes and closes; false when the output failed, then or before.
    bool close();
    bool failed() const { return failed_; }

  private:
    void report(int error);

    std::string option_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    bool failed_ = false;
    bool linesAsTheyCome_ = true;
    bool flushEachLine_ = true;
};

}  // namespace retrace::host
