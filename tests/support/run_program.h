#pragma once
// Runs the retrace executable for a test and collects what it printed.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace retrace::testing
