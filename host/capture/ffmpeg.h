#pragma once
// ffmpeg as the encoder of the videos: found on PATH, started with a pipe to its
// standard input in a process group of its own, written to with SIGPIPE held back, and
// waited for.
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace retrace::host {

// True when an executable named `name` is on PATH.
bool onPath(const std::string& name);

// ffmpeg started with `args` (its own name first) reading the pipe whose writing end
// is `writeFd`; it gets a process group of its own, so that Ctrl+C on the terminal
// stops the demo, which then closes the pipe and lets ffmpeg finish the file. False,
// with the reason in `error`, when the pipe or the process cannot be made.
bool startFfmpeg(std::vector<std::string> args, pid_t& pid, int& writeFd, std::string& error);

// Waits for the process `pid` to end (it is -1 afterwards): its wait status; 0 when
// there was none.
int waitForExit(pid_t& pid);

// A wait status in words: "exit status 1", "killed by Segmentation fault".
std::string describeExit(int status);

// Writes down ffmpeg's pipe with SIGPIPE held back in this thread: a dead ffmpeg shows
// as a failed write (EPIPE), and the signal that the write raised is taken here, so it
// ends nothing. Everywhere else SIGPIPE keeps its default: when the reader of the
// program's own output goes away, the program ends as any tool in a pipeline does.
class PipeSignalHeld {
  public:
    PipeSignalHeld();
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld();

  private:
#ifndef __EMSCRIPTEN__
    sigset_t pipe_{}, previous_{};
#endif
};

}  // namespace retrace::host
