/*
 * Looks up what a user typed in a fixed table of screens, and prints that table as a list or
 * inside an error text. The lookup folds both sides before comparing and answers with the table's
 * own spelling, which the session then compares exactly. A second table gives the running order
 * with its frame counts; it names screens by the same strings, so a name changed in one has to
 * change in the other. Both tables are built on first use and stay until the program ends, so
 * references into them hold.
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
        // std::tolower is undefined for a negative value other than EOF, which a plain char can be
        // for bytes above 127, hence the cast first.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string withoutVerb(std::string_view name) {
    // Takes one verb off and compares case exactly, so it has to see the table's name before
    // folding: runSphereMapping gives SphereMapping, introText comes back whole.
    for (std::string_view verb : {"run", "draw"}) {
        if (name.substr(0, verb.size()) == verb) return std::string(name.substr(verb.size()));
    }
    return std::string(name);
}

std::string runningTime(const ScreenInfo& s) {
    // Tested before the frame count: the hidden part has 0 frames in the table and would otherwise
    // be listed as "at once".
    if (s.waitsForKeys) return "by keys";
    if (s.frames == 0) return "at once";
    char text[32];
    // 1745 frames / 70 = 24.93, printed as "24.9 s".
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(s.frames) / 70.0);
    return text;
}

}  // namespace

const std::vector<ScreenInfo>& screenTable() {
    // Each entry needs at least one short form, since unknownScreen takes the first without a
    // check. The views point at string literals, so nothing here owns text.
    static const std::vector<ScreenInfo> table{
        {"runHiddenPart",
         {"hidden", "copper"},
         "colour bars behind text, then raster effects of one row (-copper)",
         0,
         "a key ends each of its first two phases, then 45 s",
         true},
        {"drawLineArtTitle",
         {"title"},
         "the title drawn in outlined letters, stroke by stroke",
         890,
         "twice: drawn, then erased"},
        {"runAnyKeyScreen",
         {"anykey", "key"},
         "lines, circles and text in the 640x480 mode",
         884,
         "until a key is typed, then 4 s",
         true},
        {"drawWavyCaption",
         {"caption", "wavy"},
         "the wavy caption, drawn at once",
         0,
         "the sequence holds it 2 s"},
        {"introText",
         {"intro", "text"},
         "four pages of text cross-fading into each other",
         4065,
         ""},
        {"runSphereMapping", {"sphere"}, "a glass ball over a plasma", 1745, ""},
        {"runZoomDistort", {"zoom"}, "a tiled picture, zoomed and bent by sine waves", 1978, ""},
        {"runColouredLights",
         {"lights"},
         "a red, a green and a blue light on sine paths",
         1179,
         ""},
        {"runObjectShow",
         {"show", "objects", "3d"},
         "3D point clouds placed and spun by a recording",
         12561,
         ""},
        {"runCircleBlobs",
         {"blobs"},
         "glowing rings of merging blobs",
         1889,
         "26.5 to 30 s, by the random draws"},
        {"runPlasmaInBlobs", {"plasma"}, "plasma inside blobs", 2799, ""},
        {"runMapWalk", {"walk", "maze"}, "a walk through a grid map, ray-cast", 5010, ""},
    };
    return table;
}

const std::vector<SequenceStretch>& sequenceStretches() {
    // These counts run to the next screen's enter, so they can exceed the table's: runZoomDistort
    // has 1978 frames there and 2009 here. The position in this list is the entry number the
    // session jumps by, and the hidden part has none.
    static const std::vector<SequenceStretch> stretches{
        {"drawLineArtTitle", 1030}, {"drawLineArtTitle", 890},   {"runAnyKeyScreen", 884},
        {"drawWavyCaption", 140},   {"introText", 4065},         {"runSphereMapping", 1745},
        {"runZoomDistort", 2009},   {"runColouredLights", 1179}, {"runObjectShow", 12561},
        {"runCircleBlobs", 1889},   {"runPlasmaInBlobs", 2799},  {"runMapWalk", 5265},
    };
    return stretches;
}

std::optional<std::string> resolveScreen(std::string_view typed) {
    const std::string key = folded(typed);
    // Input of blanks, dashes and underscores alone folds to nothing and names no screen.
    if (key.empty()) return std::nullopt;
    for (const ScreenInfo& s : screenTable()) {
        // The first match wins, so a short form given to two screens would reach only the earlier
        // one.
        if (key == folded(s.name) || key == folded(withoutVerb(s.name))) return std::string(s.name);
        for (std::string_view form : s.shortForms) {
            if (key == folded(form)) return std::string(s.name);
        }
    }
    return std::nullopt;
}

std::string unknownScreen(std::string_view typed) {
    std::string out = "unknown screen '" + std::string(typed) + "'; the screens are:";
    for (const ScreenInfo& s : screenTable()) {
        out.append(" ").append(s.name).append(" (").append(s.shortForms.front()).append(")");
        // Comparing addresses finds the last entry because the loop variable is a reference into
        // the same static vector; with a copy, the comma would follow the last one too.
        if (&s != &screenTable().back()) out += ",";
    }
    return out;
}

std::string screenListing(bool brief) {
    std::string out =
        brief ? "" : "  screen             short forms           time  (at 70 frames a second)\n";
    for (const ScreenInfo& s : screenTable()) {
        std::string forms;
        for (std::string_view f : s.shortForms)
            forms += (forms.empty() ? "" : ", ") + std::string(f);
        char line[96];
        // A string_view need not end in a zero byte, which %s relies on, so the name is copied
        // into a string. The columns add up to 39 characters, and the time adds 10 more.
        std::snprintf(line, sizeof line, "  %-18s %-18s", std::string(s.name).c_str(),
                      forms.c_str());
        out += line;
        if (!brief) {
            std::snprintf(line, sizeof line, " %7s  ", runningTime(s).c_str());
            out += line + std::string(s.description);
            if (!s.lengthNote.empty())
                out += "\n" + std::string(50, ' ') + "(" + std::string(s.lengthNote) + ")";
        }
        // Cuts the padding that the fixed columns leave behind the last word, as in the brief
        // form, which ends with the short forms.
        out.erase(out.find_last_not_of(' ') + 1);
        out += "\n";
    }
    return out;
}

}  // namespace retrace::host
