#pragma once
// Files for the tests: whole files read and written as bytes, and the data tools run
// with their messages kept.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rig.h"

namespace retrace::testing {

inline std::vector<uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs a data tool of the build with `args` (shell words); its exit status, with what
// it printed left in `messages`.
inline int runTool(const std::string& tool, const std::string& args, std::string& messages) {
    const auto log = scratchDir("tool-log-" + tool) / "log.txt";
    const std::string command = std::string(RETRACE_BINARY_DIR) + "/" + tool + " " + args + " > '" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    messages = text.str();
    return status;
}

}  // namespace retrace::testing
