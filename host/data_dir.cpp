/*
 * Finds the demo's data folder by trying candidate places in order, and works out which of the
 * expected files a folder lacks. The search accepts a folder on the strength of one marker file,
 * so a found folder may still be incomplete; the missing-file check and its note cover that. File
 * system errors count as "not there" instead of being thrown.
 */
#include "host/data_dir.h"

#include <system_error>

namespace retrace::host {

namespace {

bool holdsData(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / "fonts16.fnt", ec);
}

}  // namespace

std::optional<std::filesystem::path> findDataDir() {
    std::error_code ec;
#if defined(__EMSCRIPTEN__)
    // In node the executable is node itself: the project's data/ where it is run from
    // (the page names its own folder).
    if (holdsData("data")) return std::filesystem::path("data");
#endif
    // Where this link cannot be read, the search ends with null.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto bin = exe.parent_path();
    for (const auto& dir : {bin.parent_path() / "share" / "retrace", bin / "data"}) {
        if (holdsData(dir)) return dir;
    }
    // Climbs from the executable's folder, so /p/build/bin can find /p/data. Requiring data/src as
    // well keeps an unrelated data folder from matching. The root must end the loop, as its parent
    // is itself.
    for (auto dir = bin; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (std::filesystem::is_directory(dir / "data" / "src", ec) && holdsData(dir / "data"))
            return dir / "data";
    }
    return std::nullopt;
}

const std::vector<std::string>& demoDataFiles() {
    static const std::vector<std::string> files{
        "fonts16.fnt", "sphrprec.dat", "qbinside.spr", "hiteapot.3do",
        "cow.3do",     "3drec.001",    "wolfmap0.wad", "3rdrec.rec",
    };
    return files;
}

std::vector<std::string> missingDataFiles(const std::filesystem::path& dir) {
    std::vector<std::string> missing;
    for (const auto& name : demoDataFiles()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(dir / name, ec);
        if (ec || size == 0) missing.push_back(name);
    }
    return missing;
}

std::string missingDataNote(const std::filesystem::path& dir) {
    const auto missing = missingDataFiles(dir);
    if (missing.empty()) return {};
    std::string names;
    for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
    return "data folder '" + dir.string() + "' lacks " + names +
           " (missing or empty): the screens that read " + (missing.size() == 1 ? "it" : "them") +
           " show blank, as the demo does";
}

}  // namespace retrace::host
