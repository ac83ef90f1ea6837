// Raw-byte files, the command tail, the clock and the random generator.
#include <gtest/gtest.h>

#include <fstream>

#include "runtime/dos.h"
#include "runtime/files.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;
using testing::scratchDir;

TEST(Files, BytesPastTheEndReadAsZero) {
    const auto dir = scratchDir("files-short");
    std::ofstream(dir / "short.bin", std::ios::binary) << "\x05\x06";
    Rig rig(VideoMode::Vga320x200x256, dir);
    openFile(rig.services, "short.bin", 1);
    EXPECT_EQ(readWord(rig.services, 1), 0x0605);
    EXPECT_EQ(readBytes(rig.services, 1, 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(readBytesAt(rig.services, 1, 2, 2), (std::vector<uint8_t>{6, 0}));
    EXPECT_THROW(readBytesAt(rig.services, 1, 0, 1), FatalError);
    closeFile(rig.services, 1);
}

TEST(Files, AMissingFileIsCreatedEmptyAndReadsAsZeros) {
    const auto dir = scratchDir("files-missing");
    Rig rig(VideoMode::Vga320x200x256, dir);
    openFile(rig.services, "absent.dat", 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "absent.dat"));
    EXPECT_EQ(std::filesystem::file_size(dir / "absent.dat"), 0u);
    EXPECT_EQ(readByte(rig.services, 2), 0);
}

TEST(Files, AFileThatCannotBeCreatedStillReadsAsEmpty) {
    // A dangling link into a directory that does not exist: no one, not even root,
    // can create the file, as in a read-only data directory.
    const auto dir = scratchDir("files-readonly");
    std::filesystem::create_symlink("/nonexistent-retrace-dir/absent.dat", dir / "absent.dat");
    Rig rig(VideoMode::Vga320x200x256, dir);
    openFile(rig.services, "absent.dat", 1);
    EXPECT_EQ(readWord(rig.services, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.dat"));
}

TEST(CommandTail, BlanksCaseAndTheHiddenPartChoice) {
    const struct {
        const char* typed;
        const char* tail;
    } cases[] = {
        {"  -copper", "-COPPER"},
        {"-Copper  ", "-COPPER  "},
        {"-cOpPeR", "-COPPER"},
        {"-copper\rrest", "-COPPER"},
        {"x-copper", "X-COPPER"},
        {"", ""},
        {"  ", ""},
        {"-co\xe9", "-CO\xe9"},
    };
    for (const auto& c : cases) {
        Rig rig(VideoMode::Vga320x200x256, RETRACE_SOURCE_DIR "/data", c.typed);
        EXPECT_EQ(commandTail(rig.services), c.tail) << c.typed;
    }
}

TEST(Random, FirstValuesAfterSeedingFromNoon) {
    Rig rig(VideoMode::Vga320x200x256, RETRACE_SOURCE_DIR "/data", "", 12 * 3600.0);
    EXPECT_FLOAT_EQ(clockSeconds(rig.services), 43200.0f);
    seedRandom(rig.services, clockSeconds(rig.services));
    // 43200.0 is 40E51800 00000000h: 40E5h xor 1800h = 58E5h into bits 8..23.
    EXPECT_EQ(rig.services.randomSeed, 0x58E500u);
    EXPECT_EQ(random(rig.services), 9236419.0f / 16777216.0f);
    EXPECT_EQ(random(rig.services), 8625018.0f / 16777216.0f);
    EXPECT_EQ(random(rig.services), 1520725.0f / 16777216.0f);
}

TEST(Random, SeedKeepsTheLowByte) {
    Rig rig;
    rig.services.randomSeed = 0x1234AB;
    seedRandom(rig.services, 1.0);  // 3FF00000 00000000h: 3FF0h
    EXPECT_EQ(rig.services.randomSeed, 0x3FF0ABu);
}

TEST(Clock, HundredthsSinceMidnight) {
    Rig rig(VideoMode::Vga320x200x256, RETRACE_SOURCE_DIR "/data", "", 3723.456);
    EXPECT_FLOAT_EQ(clockSeconds(rig.services), 3723.45f);
}

TEST(ReadKey, OrdinaryAndExtendedKeys) {
    Rig rig;
    EXPECT_EQ(readKey(rig.services), "");
    rig.pc.typeKey(0x1E61);  // 'a'
    rig.pc.typeKey(0x4B00);  // left arrow
    EXPECT_EQ(readKey(rig.services), "a");
    EXPECT_EQ(readKey(rig.services), std::string("\0\x4b", 2));
    for (int i = 0; i < 20; ++i) rig.pc.typeKey(0x1E61);
    int n = 0;
    while (!readKey(rig.services).empty()) ++n;
    EXPECT_EQ(n, 15);  // the buffer holds 15 keys
}

}  // namespace
}  // namespace retrace

namespace retrace {
namespace {

TEST(Files, ADataDirectoryThatVanishesMidRunReadsAsMissingFiles) {
    const auto dir = testing::scratchDir("files-vanishing");
    std::ofstream(dir / "a.bin", std::ios::binary) << "\x07";
    testing::Rig rig(VideoMode::Vga320x200x256, dir);
    openFile(rig.services, "a.bin", 1);
    EXPECT_EQ(readByte(rig.services, 1), 7);
    closeFile(rig.services, 1);
    std::filesystem::remove_all(dir);
    openFile(rig.services, "a.bin", 1);
    EXPECT_EQ(readByte(rig.services, 1), 0);
    closeFile(rig.services, 1);
}

}  // namespace
}  // namespace retrace

namespace retrace {
namespace {

// Bytes come from the file where they are asked for, across the blocks it is read in,
// at positions far beyond anything kept in memory.
TEST(Files, ReadsAtThePositionAskedInAHugeFile) {
    const auto dir = testing::scratchDir("files-huge");
    const uint64_t far = (uint64_t{1} << 31) - 4097;  // a block's last byte, near the top
    {
        std::ofstream out(dir / "huge.bin", std::ios::binary);
        out << "\x01\x02";
        out.seekp(static_cast<std::streamoff>(far));
        out << "\x11\x22\x33";
    }
    testing::Rig rig(VideoMode::Vga320x200x256, dir);
    openFile(rig.services, "huge.bin", 1);
    EXPECT_EQ(readBytesAt(rig.services, 1, static_cast<int32_t>(far), 5),
              (std::vector<uint8_t>{0, 0x11, 0x22, 0x33, 0}));
    EXPECT_EQ(readBytesAt(rig.services, 1, 2, 2), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(readBytesAt(rig.services, 1, INT32_MAX, 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_LE(rig.services.files.at(1).block.capacity(), 4096u);
}

}  // namespace
}  // namespace retrace

namespace retrace {
namespace {

std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The states a run keeps for seeking copy its open files: each copy reads at its own
// position, goes on reading after the run closed the file, and opens no descriptor.
TEST(Files, CopiesShareTheDescriptorAndKeepTheirOwnPositions) {
    const auto dir = testing::scratchDir("files-copies");
    std::ofstream(dir / "a.bin", std::ios::binary) << "\x01\x02\x03\x04";
    testing::Rig rig(VideoMode::Vga320x200x256, dir);
    openFile(rig.services, "a.bin", 1);
    EXPECT_EQ(readByte(rig.services, 1), 1);
    const std::size_t before = openDescriptors();
    std::vector<std::map<int, OpenFile>> kept(50, rig.services.files);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(readBytes(rig.services, 1, 2), (std::vector<uint8_t>{2, 3}));
    closeFile(rig.services, 1);
    rig.services.files = kept[7];
    EXPECT_EQ(readBytes(rig.services, 1, 2), (std::vector<uint8_t>{2, 3}));
    kept.clear();
    EXPECT_EQ(readByte(rig.services, 1), 4);
    rig.services.files.clear();
    EXPECT_EQ(openDescriptors(), before - 1);
}

}  // namespace
}  // namespace retrace
