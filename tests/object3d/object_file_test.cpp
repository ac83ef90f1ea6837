// Object files: the vertex bytes, what stays above the count, and files that are
// missing, short or claim too much.
#include <gtest/gtest.h>

#include "object3d/object_file.h"
#include "tests/object3d/show_fixture.h"

namespace retrace {
namespace {

using testing::ShowRig;
using testing::writeAll;

// A vertex is three bytes after a six-byte header, and each coordinate is its byte minus 128: 0,
// 128, 255 become -128, 0, 127. Only the header's first two bytes matter here, the count with its
// low byte first.
TEST(ObjectFile, ReadsOffsetBytesAndKeepsOlderPointsAboveTheCount) {
    auto dir = testing::scratchDir("object-file-bytes");
    // Three vertices, the two ignored counts set, and trailing bytes that mean nothing.
    writeAll(dir / "m.3do", {3, 0, 9, 9, 7, 7, 0, 128, 255, 255, 0, 128, 1, 2, 3, 77, 88, 99});
    ShowRig r(dir);
    auto& s = r.show();
    // Slot 3 is the first above the count. Had the trailing 77 been taken for a fourth vertex, it
    // would hold -51 instead of 42.
    s.modelX[3] = 42;
    r.rig.vram()[12345] = 9;
    loadObjectFile(r.services(), s, "m.3do");
    EXPECT_EQ(s.pointCount, 3);
    EXPECT_EQ((std::vector<int>{s.modelX[0], s.modelY[0], s.modelZ[0]}),
              (std::vector<int>{-128, 0, 127}));
    EXPECT_EQ((std::vector<int>{s.modelX[1], s.modelY[1], s.modelZ[1]}),
              (std::vector<int>{127, -128, 0}));
    EXPECT_EQ((std::vector<int>{s.modelX[2], s.modelY[2], s.modelZ[2]}),
              (std::vector<int>{-127, -126, -125}));
    EXPECT_EQ(s.modelX[3], 42) << "points above the count keep the older object's values";
    EXPECT_EQ(r.rig.vram()[12345], 0) << "the screen is filled with colour 0";
    EXPECT_TRUE(r.services().files.empty()) << "the file is closed again";
}

TEST(ObjectFile, BadFilesNeverReachBeyondTheArrays) {
    auto dir = testing::scratchDir("object-file-bad");
    std::vector<uint8_t> huge = {0x88, 0x13, 0, 0, 0, 0};  // 5000 vertices claimed
    for (int k = 0; k < 5000; ++k) huge.insert(huge.end(), {129, 130, 131});
    writeAll(dir / "huge.3do", huge);
    writeAll(dir / "short.3do", {5, 0, 0, 0, 0, 0, 138, 148, 158});  // 5 claimed, 1 there
    // The count is a signed 16-bit number, so FE FF claims -2 vertices; the count is stored as it
    // stands and no point is written.
    writeAll(dir / "negative.3do", {0xFE, 0xFF, 0, 0, 0, 0, 200, 200, 200});
    writeAll(dir / "empty.3do", {0, 0, 0, 0, 0, 0});
    // 5000 is cut to 4097, so slot 4096 is the last one filled, with x 129 - 128 = 1. Vertices
    // past the end of short.3do come out as zero bytes, hence -128. A lastIndex of -1 means that
    // no slot is written, and lastX is then not looked at.
    const struct {
        const char* name;
        int count;
        int lastIndex;  // the last slot written, and its x
        int lastX;
    } cases[] = {{"huge.3do", 4097, 4096, 1},
                 {"short.3do", 5, 4, -128},
                 {"negative.3do", -2, -1, 0},
                 {"empty.3do", 0, -1, 0},
                 {"missing.3do", 0, -1, 0}};
    for (const auto& c : cases) {
        ShowRig r(dir);
        auto& s = r.show();
        // No x in these files decodes to 55, so a slot that still holds it was not written.
        s.modelX.fill(55);
        loadObjectFile(r.services(), s, c.name);
        EXPECT_EQ(s.pointCount, c.count) << c.name;
        if (c.lastIndex >= 0) {
            EXPECT_EQ(s.modelX[c.lastIndex], c.lastX) << c.name;
        }
        if (c.lastIndex < 4096) {
            EXPECT_EQ(s.modelX[c.lastIndex + 1], 55) << c.name;
        }
    }
    EXPECT_EQ(testing::readAll(dir / "missing.3do").size(), 0u)
        << "a missing file is created empty";
}

}  // namespace
}  // namespace retrace
