/*
 * Starts ffmpeg as a child process fed through a pipe, and collects its end. startFfmpeg gives the
 * reading end to the child as standard input and the writing end to the caller, who closes it
 * before waitForExit so that ffmpeg sees the end of its input. describeExit puts the resulting
 * status into words. A PipeSignalHeld belongs in the thread that writes, as the signal mask it
 * changes is that thread's own.
 */
#include "host/capture/ffmpeg.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace retrace::host {

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    std::size_t start = 0;
    // The <= admits an empty last entry, which means the current directory: for "/bin:" the second
    // round has start 5, equal to the size, and tries "./" plus the name.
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

}  // namespace

bool startFfmpeg(std::vector<std::string> args, pid_t& pid, int& writeFd, std::string& error) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
#if defined(F_SETPIPE_SZ)
    // A frame is 1.8 MB: the larger the pipe, the fewer turns we and ffmpeg take on
    // it. The system's limit (1 MB unless raised) may refuse more; that is fine.
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, taken by value, so they hold until the
    // spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Were the child to keep a writing end of its own input, it would never see end of file there.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = spawnFfmpeg(&pid, &actions, &attr, argv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        pid = -1;
        error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
        return false;
    }
    writeFd = fds[1];
    return true;
}

int waitForExit(pid_t& pid) {
    int status = 0;
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A second call then finds no process and returns 0 instead of waiting for a pid that may
        // be reused.
        pid = -1;
    }
    return status;
}

std::string describeExit(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

PipeSignalHeld::PipeSignalHeld() {
#ifndef __EMSCRIPTEN__
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
#endif
}

PipeSignalHeld::~PipeSignalHeld() {
#ifndef __EMSCRIPTEN__
    // The caller reads errno for the failed write after this object has gone, so the calls below
    // must not change it.
    const int error = errno;
    sigset_t pending;
    sigpending(&pending);
    // The pending signal is taken before the old mask returns, or it would be delivered then and
    // end the program. If the caller already had SIGPIPE blocked, it stays pending for the caller.
    // The zero timeout keeps this from waiting.
    if (sigismember(&pending, SIGPIPE) && !sigismember(&previous_, SIGPIPE)) {
        const timespec now{};
        sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = error;
#endif
}

}  // namespace retrace::host
