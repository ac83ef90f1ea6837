// Every data file the screens read is rebuilt by its tool from its readable source and
// must equal the committed file byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace retrace {
namespace {

using testing::readAll;
using testing::runTool;
using testing::scratchDir;

const std::filesystem::path kSource = RETRACE_SOURCE_DIR;

TEST(DataFiles, EachRebuildsFromItsSourcesByteForByte) {
    const auto dir = scratchDir("data-files");
    const struct {
        const char* tool;
        const char* sources;  // relative to the source tree, before the output
        const char* file;
    } builds[] = {
        {"make_glyph_font", "data/src/glyphs16.txt", "fonts16.fnt"},
        {"make_sphere_lens", "", "sphrprec.dat"},
        {"make_zoom_picture", "data/src/qbinside.txt", "qbinside.spr"},
        {"make_teapot", "data/src/hiteapot-patches.txt", "hiteapot.3do"},
        {"make_cow", "data/src/cow.txt", "cow.3do"},
        {"make_show_recording", "data/src/3drec-score.txt", "3drec.001"},
        {"make_wolfmap", "data/src/wolfmap0.txt", "wolfmap0.wad"},
        {"make_walk_recording", "data/wolfmap0.wad data/src/3rdrec-route.txt", "3rdrec.rec"},
    };
    for (const auto& b : builds) {
        std::string args;
        std::stringstream sources(b.sources);
        for (std::string s; sources >> s;) {
            args += '\'';
            args += (kSource / s).string();
            args += "' ";
        }
        std::string messages;
        ASSERT_EQ(runTool(b.tool, args + "'" + (dir / b.file).string() + "'", messages), 0)
            << b.tool << ": " << messages;
        const auto committed = readAll(kSource / "data" / b.file);
        EXPECT_FALSE(committed.empty()) << b.file;
        EXPECT_TRUE(readAll(dir / b.file) == committed)
            << b.file << " differs from what " << b.tool << " builds from its sources";
    }
}

}  // namespace
}  // namespace retrace
