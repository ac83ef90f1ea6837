#pragma once
// Runs the retrace executable for a test and collects what it printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rig.h"

namespace retrace::testing {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Polls `done` until it holds, at most `limit`: long enough for a sanitized build on a
// loaded machine, as the limit only matters when a test fails.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// `arguments` is passed to the shell as it stands: quote what needs quoting.
// `workingDir`: where it runs, when not here.
inline ProgramResult runRetrace(const std::string& arguments, const std::string& name = "run",
                                const std::filesystem::path& workingDir = {}) {
    const auto dir = scratchDir("program-" + name);
    const std::string command = (workingDir.empty() ? "" : "cd '" + workingDir.string() + "' && ") +
                                std::string("'") + RETRACE_EXECUTABLE + "' " + arguments + " > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() +
                                "' < /dev/null";
    ProgramResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(dir / "out");
    r.err = readFile(dir / "err");
    return r;
}

// The unprivileged user of Debian's base system.
constexpr uid_t kNobody = 65534;

// How runRetraceAs starts the program.
struct RunSetup {
    std::string executable = RETRACE_EXECUTABLE;
    std::optional<uid_t> user;     // run as this user (the test must be root)
    bool closeStdout = false;      // start it with standard output closed
    bool stdoutUnread = false;     // or a pipe whose reading end is closed
    long fileSizeLimit = 0;        // bytes a file may grow to (RLIMIT_FSIZE), 0 for any
    std::string stdoutPath;        // else its standard output goes here (a file, a pipe)
    std::string pathPrefix;        // put in front of PATH (a fake ffmpeg)
    std::string workingDir;        // where it starts, when not here
    unsigned timeoutSeconds = 30;  // then SIGALRM ends it: a run that hangs fails
};

struct DirectResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
    long maxRssKb = 0;  // its peak resident memory
};

// Runs the program with `args` (no shell) and waits for it, with its peak memory.
inline DirectResult runRetraceAs(const std::vector<std::string>& args, const RunSetup& setup = {},
                                 const std::string& name = "direct") {
    const auto dir = scratchDir("program-" + name);
    const std::string outPath =
        setup.stdoutPath.empty() ? (dir / "out").string() : setup.stdoutPath;
    const std::string errPath = (dir / "err").string();
    std::vector<std::string> argStrings{setup.executable};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = setup.closeStdout ? -1 : ::open(outPath.c_str(), O_WRONLY | O_CREAT, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, 0);
        if (setup.closeStdout) {
            ::close(1);
        } else if (setup.stdoutUnread) {
            int fds[2];
            if (::pipe(fds) != 0) ::_exit(125);
            ::close(fds[0]);
            ::dup2(fds[1], 1);
        } else {
            ::dup2(out, 1);
        }
        ::dup2(err, 2);
        if (setup.fileSizeLimit > 0) {
            // A write past the limit then fails with EFBIG, as on a full disk, instead
            // of raising SIGXFSZ (the ignored disposition survives exec).
            ::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = static_cast<rlim_t>(setup.fileSizeLimit);
            const struct rlimit rl { limit, limit };
            ::setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (setup.user) {
            if (::setgid(*setup.user) != 0 || ::setuid(*setup.user) != 0) ::_exit(126);
        }
        if (!setup.workingDir.empty() && ::chdir(setup.workingDir.c_str()) != 0) ::_exit(125);
        if (!setup.pathPrefix.empty()) {
            const char* path = std::getenv("PATH");
            ::setenv("PATH", (setup.pathPrefix + ":" + (path ? path : "")).c_str(), 1);
        }
        std::vector<char*> argv;
        for (auto& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::alarm(setup.timeoutSeconds);  // kept across exec
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    DirectResult r;
    int raw = 0;
    struct rusage usage {};
    while (::wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    r.maxRssKb = usage.ru_maxrss;
    if (setup.stdoutPath.empty()) r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// The program and the data files copied into a fresh folder under /tmp that anyone may
// enter, for a run as an unprivileged user (the build tree may be closed to others).
// Removed with the object.
struct UnprivilegedCopy {
    UnprivilegedCopy() {
        char temp[] = "/tmp/retrace-test-XXXXXX";
        if (!::mkdtemp(temp)) return;
        root = temp;
        namespace fs = std::filesystem;
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(RETRACE_EXECUTABLE, root / "retrace");
        executable = (root / "retrace").string();
        dataDir = root / "data";
        fs::create_directory(dataDir);
        for (const auto& entry : fs::directory_iterator(RETRACE_SOURCE_DIR "/data")) {
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), dataDir / entry.path().filename());
        }
    }
    UnprivilegedCopy(const UnprivilegedCopy&) = delete;
    UnprivilegedCopy& operator=(const UnprivilegedCopy&) = delete;
    ~UnprivilegedCopy() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    std::string executable;
    std::filesystem::path dataDir;
};

}  // namespace retrace::testing
