// The guided tour (docs/screens/): its pictures and tables are what the program makes
// of itself today, and its pages name files and routines that exist. The README and
// the other pages link to files and headings that exist.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/sequence.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = RETRACE_SOURCE_DIR;
const fs::path kPages = kSource / "docs" / "screens";

// The file is read as binary, so no line ending is translated. A file that cannot be opened reads
// as an empty string rather than an error, so a wrong path shows up later as a failed comparison
// or search.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing directory gives an empty set, because directory_iterator would throw. Only bare file
// names are kept, so two directories can be compared as sets.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::is_directory(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The pixels of a PNG as 8-bit RGB, so that the comparison does not depend on how
// this machine's zlib packs them.
std::vector<uint8_t> pixelsOf(const fs::path& path, png_uint_32& width, png_uint_32& height) {
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call. Failure returns no pixels and leaves width and height untouched.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set after the header is read and before the size is computed, since
    // PNG_IMAGE_SIZE depends on it. At three bytes a pixel, 320 by 200 takes 192000 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

TEST(ScreenPages, PicturesAndTablesAreWhatTheProgramMakesToday) {
    const fs::path fresh = testing::scratchDir("screen-pages");
    const std::string command = std::string(RETRACE_BINARY_DIR) + "/explain_screens " +
                                (kSource / "data").string() + " " + fresh.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* kind : {"img", "csv"}) {
        const std::set<std::string> made = namesIn(fresh / kind);
        const std::set<std::string> committed = namesIn(kPages / kind);
        EXPECT_FALSE(made.empty()) << kind;
        EXPECT_EQ(made, committed) << "docs/screens/" << kind << " holds other files than "
                                   << "explain_screens makes: run make docs-pictures";
        for (const std::string& name : made) {
            // The set comparison above has already reported a name with no committed counterpart.
            if (!committed.count(name)) continue;
            const fs::path a = fresh / kind / name, b = kPages / kind / name;
            if (std::string(kind) == "csv") {
                // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files.
                EXPECT_TRUE(readText(a) == readText(b))
                    << "docs/screens/csv/" << name << " is stale: run make docs-pictures";
                continue;
            }
            png_uint_32 wa = 0, ha = 0, wb = 0, hb = 0;
            const auto pa = pixelsOf(a, wa, ha), pb = pixelsOf(b, wb, hb);
            // Two unreadable pictures would compare equal, both with no pixels and size 0 by 0, so
            // the fresh one must have pixels.
            EXPECT_FALSE(pa.empty()) << name;
            EXPECT_TRUE(wa == wb && ha == hb && pa == pb)
                << "docs/screens/img/" << name << " is stale: run make docs-pictures";
        }
    }
}

struct Link {
    std::string text, target;
};

std::vector<Link> linksIn(const std::string& page) {
    // The optional exclamation mark takes in pictures as well as links. The target ends at a space
    // or a closing bracket, so a link with a quoted title does not match.
    static const std::regex link(R"(!?\[([^\]]*)\]\(([^)\s]+)\))");
    std::vector<Link> links;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link);
         it != std::sregex_iterator(); ++it) {
        links.push_back({(*it)[1].str(), (*it)[2].str()});
    }
    return links;
}

// The word goes into the pattern unescaped, so it must be a plain identifier. The characters
// around it may not belong to an identifier: "frame" is found in "frame()" but not in
// "frameCount".
bool containsWord(const std::string& text, const std::string& word) {
    const std::regex w("(^|[^A-Za-z0-9_])" + word + "([^A-Za-z0-9_]|$)");
    return std::regex_search(text, w);
}

// A heading's anchor as Markdown viewers make it: lower case, spaces to hyphens,
// everything but letters, digits, hyphens and underscores dropped.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

std::set<std::string> anchorsIn(const std::string& page) {
    static const std::regex heading(R"((^|\n)#+ +([^\n]*))");
    std::set<std::string> anchors;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), heading);
         it != std::sregex_iterator(); ++it) {
        anchors.insert(anchorOf((*it)[2].str()));
    }
    return anchors;
}

// Every link of a page leads to a file that exists and, with a #heading, to a heading
// of that file.
void expectLinksLead(const fs::path& path) {
    const std::string page = readText(path);
    for (const Link& l : linksIn(page)) {
        if (l.target.rfind("http", 0) == 0) continue;
        const std::size_t hash = l.target.find('#');
        const std::string file = l.target.substr(0, hash);
        const fs::path target = file.empty() ? path : path.parent_path() / file;
        const std::string where = path.lexically_relative(kSource).string() + ": " + l.target;
        if (!fs::exists(target)) {
            ADD_FAILURE() << where << " does not exist";
            continue;
        }
        if (hash != std::string::npos && target.extension() == ".md") {
            EXPECT_TRUE(anchorsIn(readText(target)).count(l.target.substr(hash + 1)))
                << where << ": no such heading";
        }
    }
}

std::vector<fs::path> pages() {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(kPages)) {
        if (e.path().extension() == ".md") found.push_back(e.path());
    }
    return found;
}

TEST(ScreenPages, LinksNameFilesAndRoutinesThatExist) {
    const std::vector<fs::path> all = pages();
    ASSERT_GT(all.size(), 1u);
    // A link's target exists; a link named after a routine or table (`name`, `name()`,
    // `Class::name`) leads to a source file that has that name in it.
    static const std::regex routine(
        R"(^`(?:[A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)(?:\(\))?`$)");
    // A path of the repository written as code must exist too.
    static const std::regex repoPath(
        R"(`((?:driver|pc|runtime|support|state|text|screens|effects|object3d|raycaster|rasterbars|tools|data|docs|tests|host|web|fuzz|bench)/[^`\s]+)`)");
    for (const fs::path& path : all) {
        const std::string page = readText(path);
        const std::string name = path.filename().string();
        expectLinksLead(path);
        for (const Link& l : linksIn(page)) {
            if (l.target.rfind("http", 0) == 0) continue;
            const fs::path target = path.parent_path() / l.target.substr(0, l.target.find('#'));
            std::smatch m;
            if (fs::exists(target) && std::regex_match(l.text, m, routine) &&
                (target.extension() == ".cpp" || target.extension() == ".h")) {
                EXPECT_TRUE(containsWord(readText(target), m[1].str()))
                    << name << ": " << l.text << " is not in " << l.target;
            }
        }
        for (auto it = std::sregex_iterator(page.begin(), page.end(), repoPath);
             it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(fs::exists(kSource / (*it)[1].str()))
                << name << ": " << (*it)[1].str() << " does not exist";
        }
    }
    // Every screen of the sequence and the hidden part has its page in the index, and the
    // README leads to the index.
    const std::string index = readText(kPages / "README.md");
    for (std::string_view screen : screenNames()) {
        EXPECT_TRUE(containsWord(index, std::string(screen)))
            << screen << " is missing from the index";
    }
    EXPECT_NE(readText(kSource / "README.md").find("docs/screens/README.md"), std::string::npos);
}

TEST(Docs, TheReadmeAndThePagesLinkToFilesAndHeadingsThatExist) {
    std::vector<fs::path> all = {kSource / "README.md", kSource / "CHANGES.md"};
    for (const auto& e : fs::directory_iterator(kSource / "docs")) {
        if (e.path().extension() == ".md") all.push_back(e.path());
    }
    for (const fs::path& path : all) expectLinksLead(path);
}

// The check itself: a page with a link to a missing file and one to a missing heading
// fails twice; the same page with both mended passes.
TEST(Docs, ALinkToAMissingFileOrHeadingFails) {
    const fs::path dir = testing::scratchDir("doc-links");
    std::ofstream(dir / "other.md") << "# Other page\n\n## The command line's rules\n";
    const auto failuresOf = [&](const std::string& text) {
        std::ofstream(dir / "page.md") << text;
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            expectLinksLead(dir / "page.md");
        }
        return results.size();
    };
    EXPECT_EQ(failuresOf("[a](gone.md) [b](other.md#no-such-part)\n"), 2);
    EXPECT_EQ(
        failuresOf("# Here\n[a](other.md) [b](other.md#the-command-lines-rules) [c](#here)\n"), 0);
}

}  // namespace
}  // namespace retrace
