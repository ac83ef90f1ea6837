// The picture of the rooms in docs/ARCHITECTURE.md (docs/architecture.svg, drawn from
// docs/architecture.dot) shows every include between the rooms of the code, and no
// arrow that no include makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/rig.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = RETRACE_SOURCE_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string unescaped(std::string s) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&#45;", "-"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) {
            s.replace(at, from.size(), to);
            at += to.size();
        }
    }
    return s;
}

using Arrows = std::set<std::pair<std::string, std::string>>;

struct Picture {
    std::map<std::string, std::string> roomOfFolder;  // "effects" -> "screens"
    Arrows arrows;                                    // includes, drawn solid
};

// The rooms are the picture's nodes; the folders a room holds are the words of its
// label that end in a slash. An arrow whose id starts with "runs" is a call at run
// time, not an include.
Picture readPicture(const std::string& svg) {
    Picture picture;
    static const std::regex node(
        R"re(<g id="[^"]*" class="node">\s*<title>([^<]*)</title>([\s\S]*?)</g>)re");
    static const std::regex text(R"re(<text[^>]*>([^<]*)</text>)re");
    static const std::regex folder(R"re(([A-Za-z0-9_]+)/)re");
    for (auto n = std::sregex_iterator(svg.begin(), svg.end(), node); n != std::sregex_iterator();
         ++n) {
        const std::string room = unescaped((*n)[1].str());
        const std::string body = (*n)[2].str();
        for (auto t = std::sregex_iterator(body.begin(), body.end(), text);
             t != std::sregex_iterator(); ++t) {
            const std::string line = unescaped((*t)[1].str());
            for (auto f = std::sregex_iterator(line.begin(), line.end(), folder);
                 f != std::sregex_iterator(); ++f) {
                picture.roomOfFolder[(*f)[1].str()] = room;
            }
        }
    }
    static const std::regex edge(R"re(<g id="([^"]*)" class="edge">\s*<title>([^<]*)</title>)re");
    for (auto e = std::sregex_iterator(svg.begin(), svg.end(), edge); e != std::sregex_iterator();
         ++e) {
        if (unescaped((*e)[1].str()).rfind("runs", 0) == 0) continue;
        const std::string title = unescaped((*e)[2].str());
        const std::size_t arrow = title.find("->");
        if (arrow == std::string::npos) continue;
        picture.arrows.insert({title.substr(0, arrow), title.substr(arrow + 2)});
    }
    return picture;
}

// The folders of the tree that hold sources, besides those that may include anything
// (the tools, tests, benchmarks and fuzzers) and the build folders.
std::set<std::string> sourceFolders(const fs::path& root) {
    static const std::set<std::string> anything = {"tools", "tests", "bench", "fuzz"};
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 ||
            anything.count(name)) {
            continue;
        }
        for (const auto& f : fs::recursive_directory_iterator(e.path())) {
            const std::string ext = f.path().extension().string();
            if (ext == ".cpp" || ext == ".h") {
                folders.insert(name);
                break;
            }
        }
    }
    return folders;
}

// The includes between rooms, resolved as the compiler resolves a quoted include:
// first beside the including file, then from the root.
Arrows includesBetween(const fs::path& root, const std::map<std::string, std::string>& roomOf) {
    static const std::regex include(R"re(^[ \t]*#[ \t]*include[ \t]*"([^"]+)")re");
    Arrows arrows;
    for (const auto& [folder, room] : roomOf) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& f : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = f.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::istringstream lines(readText(f.path()));
            for (std::string line; std::getline(lines, line);) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const fs::path beside = f.path().parent_path() / m[1].str();
                const fs::path target =
                    (fs::exists(beside) ? beside : root / m[1].str()).lexically_normal();
                const std::string top = *target.lexically_relative(root).begin();
                const auto to = roomOf.find(top);
                if (to != roomOf.end() && to->second != room) arrows.insert({room, to->second});
            }
        }
    }
    return arrows;
}

// What the picture gets wrong about the tree at ROOT, one finding a line.
std::string differences(const fs::path& root, const std::string& svg) {
    const Picture picture = readPicture(svg);
    std::ostringstream out;
    for (const std::string& folder : sourceFolders(root)) {
        if (!picture.roomOfFolder.count(folder)) out << folder << "/ is in no room\n";
    }
    const Arrows real = includesBetween(root, picture.roomOfFolder);
    for (const auto& [from, to] : real) {
        if (!picture.arrows.count({from, to})) out << "no arrow " << from << " -> " << to << "\n";
    }
    for (const auto& [from, to] : picture.arrows) {
        if (!real.count({from, to})) out << "no include for " << from << " -> " << to << "\n";
    }
    return out.str();
}

TEST(Architecture, ThePictureShowsEveryIncludeBetweenTheRoomsAndNoOther) {
    const std::string svg = readText(kSource / "docs" / "architecture.svg");
    ASSERT_FALSE(svg.empty());
    EXPECT_EQ(differences(kSource, svg), "")
        << "mend docs/architecture.dot and draw it again: make docs-architecture";
    EXPECT_NE(readText(kSource / "docs" / "ARCHITECTURE.md").find("architecture.svg"),
              std::string::npos);
}

// The comparison itself, on a small tree: a room the picture leaves out, an include it
// does not draw and an arrow that no include makes are each named.
TEST(Architecture, AMissingRoomArrowOrIncludeIsNamed) {
    const fs::path root = testing::scratchDir("architecture");
    fs::create_directories(root / "low");
    fs::create_directories(root / "high");
    fs::create_directories(root / "loose");
    fs::create_directories(root / "tools");
    std::ofstream(root / "low" / "a.h") << "#pragma once\n";
    std::ofstream(root / "high" / "b.cpp") << "#include \"b.h\"\n#include \"../low/a.h\"\n";
    std::ofstream(root / "high" / "b.h") << "#pragma once\n";
    std::ofstream(root / "loose" / "c.h") << "#include \"high/b.h\"\n";
    std::ofstream(root / "tools" / "t.cpp") << "#include \"high/b.h\"\n";
    const auto node = [](const std::string& id, const std::string& label) {
        return "<g id=\"n\" class=\"node\">\n<title>" + id + "</title>\n<text x=\"0\">" + label +
               "</text>\n</g>\n";
    };
    const auto edge = [](const std::string& id, const std::string& from, const std::string& to) {
        return "<g id=\"" + id + "\" class=\"edge\">\n<title>" + from + "&#45;&gt;" + to +
               "</title>\n</g>\n";
    };
    const std::string rooms = node("low", "low/ the bottom") + node("high", "high/ on top");
    EXPECT_EQ(
        differences(root, rooms + edge("e1", "low", "high") + edge("runs&#45;x", "low", "high")),
        "loose/ is in no room\n"
        "no arrow high -> low\n"
        "no include for low -> high\n");
    EXPECT_EQ(differences(root, rooms + node("loose", "loose/") + edge("e1", "high", "low") +
                                    edge("e2", "loose", "high")),
              "");
}

}  // namespace
}  // namespace retrace
