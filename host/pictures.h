#pragma once
// Where the window's screenshots and recordings go: the user's pictures folder
// ($XDG_PICTURES_DIR, or the XDG_PICTURES_DIR of user-dirs.dirs) with a folder of
// Retrace's own in it, or the current directory when there is none.
#include <filesystem>
#include <string>

namespace retrace::host {

// The folder, made when it is missing; empty, with the reason in `error`, when it
// cannot be made.
std::filesystem::path picturesDir(std::string& error);

// `dir/name`, or where a file of that name is there already, the first free one of
// `dir/stem-2.ext`, `dir/stem-3.ext`, ...: a file the user did not name is never
// written over.
std::filesystem::path freshPath(const std::filesystem::path& dir, const std::string& name);

}  // namespace retrace::host
