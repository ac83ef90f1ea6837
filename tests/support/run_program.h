#pragma once
// Runs the retrace executable for a test and collects what it printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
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

// `arguments` is passed to the shell as it stands: quote what needs quoting.
inline ProgramResult runRetrace(const std::string& arguments, const std::string& name = "run") {
    const auto dir = scratchDir("program-" + name);
    const std::string command = std::string("'") + RETRACE_EXECUTABLE + "' " + arguments + " > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() +
                                "' < /dev/null";
    ProgramResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(dir / "out");
    r.err = readFile(dir / "err");
    return r;
}

// How runRetraceAs starts the program.
struct RunSetup {
    std::string executable = RETRACE_EXECUTABLE;
    std::optional<uid_t> user;     // run as this user (the test must be root)
    bool closeStdout = false;      // start it with standard output closed
    std::string stdoutPath;        // else its standard output goes here (a file, a pipe)
    std::string pathPrefix;        // put in front of PATH (a fake ffmpeg)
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
        } else {
            ::dup2(out, 1);
        }
        ::dup2(err, 2);
        if (setup.user) {
            if (::setgid(*setup.user) != 0 || ::setuid(*setup.user) != 0) ::_exit(126);
        }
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

}  // namespace retrace::testing
