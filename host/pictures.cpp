/*
 * Finds a folder for pictures and a free name in it. The environment variable wins over the
 * desktop's configuration file, and when neither gives a folder the current directory is used as
 * it is, with no subfolder made.
 */
#include "host/pictures.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace retrace::host {

namespace {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, as the desktop writes it.
std::string picturesFromUserDirs() {
    const std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) {
        if (home.empty()) return {};
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        // A match at position 0 is a prefix test, so a line that starts with # is passed over; it
        // also proves the line is not empty, which back() needs.
        if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            // The 5 characters of $HOME are replaced: with HOME=/home/u, "$HOME/Pictures" becomes
            // "/home/u/Pictures".
            value = home + value.substr(5);
        }
        // The desktop's way of saying "no such folder": the home folder itself.
        if (value.empty() || value == home || value == home + "/") return {};
        return value;
    }
    return {};
}

}  // namespace

std::filesystem::path picturesDir(std::string& error) {
    std::string base = environment("XDG_PICTURES_DIR");
    if (base.empty()) base = picturesFromUserDirs();
    std::error_code ec;
    if (base.empty()) return std::filesystem::current_path(ec);
    const std::filesystem::path dir = std::filesystem::absolute(base, ec) / "retrace";
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot make '" + dir.string() + "': " + ec.message();
        return {};
    }
    return dir;
}

std::filesystem::path freshPath(const std::filesystem::path& dir, const std::string& name) {
    const std::filesystem::path plain = dir / name;
    std::error_code ec;
    // An error also makes exists return false, so ec is tested too: a name counts as free only
    // when the folder really answered.
    if (!std::filesystem::exists(plain, ec) && !ec) return plain;
    const std::filesystem::path n(name);
    for (int i = 2;; ++i) {
        // For "shot.png" the first candidate is "shot-2.png", the plain file counting as number
        // one.
        auto candidate =
            dir / (n.stem().string() + "-" + std::to_string(i) + n.extension().string());
        if (!std::filesystem::exists(candidate, ec) && !ec) return candidate;
        if (i > 100000) return plain;  // a folder that answers nothing
    }
}

}  // namespace retrace::host
