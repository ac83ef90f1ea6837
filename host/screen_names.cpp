/*
 * Turns what a user typed into a screen's table name, and formats the texts that list the screens.
 * Lookup folds both the typed text and the table's entries before comparing, so case and
 * separators don't matter. All of it reads the table behind screens() and keeps no state.
 */
#include "host/screen_names.h"

#include <cctype>
#include <cstdio>

namespace retrace::host {

namespace {

// Lower case, without the blanks, dashes and underscores people put between words.
std::string folded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '-' || c == '_' || c == ' ') continue;
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Runs on the unfolded name, so the match is case-sensitive: "runDemo" gives "Demo", "RunDemo"
// stays whole.
std::string withoutVerb(std::string_view name) {
    for (std::string_view verb : {"run", "draw"}) {
        if (name.substr(0, verb.size()) == verb) return std::string(name.substr(verb.size()));
    }
    return std::string(name);
}

// Waiting for keys wins over any frame count; otherwise 350 frames give "5.0 s".
std::string runningTime(const ScreenInfo& s) {
    if (s.waitsForKeys) return "by keys";
    if (s.frames == 0) return "at once";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(s.frames) / 70.0);
    return text;
}

}  // namespace

std::optional<std::string> resolveScreen(std::string_view typed) {
    const std::string key = folded(typed);
    // Input of separators alone folds to nothing and must not match a name that is only a verb.
    if (key.empty()) return std::nullopt;
    for (const ScreenInfo& s : screens()) {
        // The first match in table order wins.
        if (key == folded(s.name) || key == folded(withoutVerb(s.name))) return std::string(s.name);
        for (std::string_view form : s.shortForms) {
            if (key == folded(form)) return std::string(s.name);
        }
    }
    return std::nullopt;
}

std::string unknownScreen(std::string_view typed) {
    std::string out = "unknown screen '" + std::string(typed) + "'; the screens are:";
    for (const ScreenInfo& s : screens()) {
        // front() needs at least one short form for each screen.
        out.append(" ").append(s.name).append(" (").append(s.shortForms.front()).append(")");
        if (&s != &screens().back()) out += ",";
    }
    return out;
}

std::string screenListing(bool brief) {
    std::string out =
        brief ? "" : "  screen             short forms           time  (at 70 frames a second)\n";
    for (const ScreenInfo& s : screens()) {
        std::string forms;
        for (std::string_view f : s.shortForms)
            forms += (forms.empty() ? "" : ", ") + std::string(f);
        char line[96];
        std::snprintf(line, sizeof line, "  %-18s %-18s", std::string(s.name).c_str(),
                      forms.c_str());
        out += line;
        if (!brief) {
            std::snprintf(line, sizeof line, " %7s  ", runningTime(s).c_str());
            out += line + std::string(s.description);
            if (!s.lengthNote.empty())
                out += "\n" + std::string(50, ' ') + "(" + std::string(s.lengthNote) + ")";
        }
        // Cuts the blanks that padding the last column leaves in the brief listing.
        out.erase(out.find_last_not_of(' ') + 1);
        out += "\n";
    }
    return out;
}

}  // namespace retrace::host
