#pragma once
// Where the demo's data files are, when --data does not say, and which of them a
// folder lacks.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace retrace::host {

// Found relative to the executable, so that an installed tree or a build folder may
// be moved anywhere: an installed program's share/retrace next to its bin/, a data/
// folder beside the executable (a build folder links the project's), or the project's
// data/ folder above it; in WebAssembly under node, whose executable is node, the
// data/ folder where it runs. Null when none of these exists.
std::optional<std::filesystem::path> findDataDir();

// The files the demo reads, in the order it first opens them.
const std::vector<std::string>& demoDataFiles();

// Those of them missing from `dir`, or empty there (as a run creates a missing one).
std::vector<std::string> missingDataFiles(const std::filesystem::path& dir);

// The line that says so: empty when the folder has every file.
std::string missingDataNote(const std::filesystem::path& dir);

}  // namespace retrace::host
