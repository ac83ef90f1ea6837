// The adapter's drawn fonts, as the emulated PC gets them, and the tool that builds
// them from their text source.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pc/adapter_font.h"

namespace retrace {
namespace {

// Checks the two drawn fonts, 8x8 and 8x16, and then the tool that turns their text sources into
// C++. The font tests loop over the shapes from fonts() and read pixels through row(), so one set
// of rules covers both sizes and only the metrics differ. They check which codes are drawn, how
// letters sit on their rows, how line characters meet at the cell edges and how full the blocks
// are. The tool tests use a fixture that writes two sources to a scratch folder, runs the built
// program through the shell and examines its exit status, its messages and its output file.
struct FontShape {
    const char* name;
    // Glyphs follow each other in code order, one byte a row and height bytes a glyph.
    const uint8_t* glyphs;
    int height;
    int capTop;    // top row of capitals and ascenders
    int xTop;      // top row of the lowercase x-height
    int baseline;  // the row capitals stand on
};

// Rows count from 0 at the top. In the 8x8 font capitals fill rows 0 to 6 and row 7 is left for
// tails; in the 8x16 font they fill rows 2 to 11, with 12 to 15 below the baseline.
std::vector<FontShape> fonts() {
    return {{"8x8", adapterFont8x8(), 8, 0, 2, 6}, {"8x16", adapterFont8x16(), 16, 2, 5, 11}};
}

// One glyph row as a number (bit 7 the leftmost pixel), so failures print as such.
int row(const FontShape& f, int c, int y) {
    // Row 2 of 'A' (65) in the 8x16 font is byte 65 * 16 + 2 = 1042. Neither c nor y is checked,
    // so callers must keep to codes 0 to 255 and rows below height.
    return f.glyphs[c * f.height + y];
}

// Both ends are included. A range with from above to holds no rows and counts as blank.
bool rowsBlank(const FontShape& f, int c, int from, int to) {
    for (int y = from; y <= to; ++y) {
        if (row(f, c, y) != 0) return false;
    }
    return true;
}

bool blank(const FontShape& f, int c) {
    return rowsBlank(f, c, 0, f.height - 1);
}

int inkCount(const FontShape& f, int c) {
    int n = 0;
    // A row is a value from 0 to 255, so its set bits are exactly its lit pixels.
    for (int y = 0; y < f.height; ++y) n += __builtin_popcount(row(f, c, y));
    return n;
}

std::string show(int c) {
    std::ostringstream s;
    s << "0x" << std::hex << c;
    // The character itself is added only for 0x21 to 0x7e; a control code or a high byte would
    // garble the failure message.
    if (c > 0x20 && c < 0x7f) s << " '" << static_cast<char>(c) << "'";
    return s.str();
}

TEST(AdapterFont, PrintableAsciiIsDrawnAndTheRestOfTheUndrawnCodesAreBlank) {
    for (const FontShape& f : fonts()) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(blank(f, ' '));
        for (int c = 0x21; c <= 0x7e; ++c) EXPECT_FALSE(blank(f, c)) << show(c);
        // Codes this font leaves undrawn.
        for (int c : {0x00, 0x80, 0xaf, 0xe0, 0xff}) EXPECT_TRUE(blank(f, c)) << show(c);
    }
}

TEST(AdapterFont, NoTwoPrintableCharactersLookAlike) {
    for (const FontShape& f : fonts()) {
        SCOPED_TRACE(f.name);
        for (int a = 0x21; a <= 0x7e; ++a) {
            for (int b = a + 1; b <= 0x7e; ++b) {
                bool same = true;
                // Stops at the first row that differs, so same stays true only when all rows
                // match.
                for (int y = 0; y < f.height && same; ++y) same = row(f, a, y) == row(f, b, y);
                EXPECT_FALSE(same) << show(a) << " and " << show(b) << " are the same glyph";
            }
        }
    }
}

// Letters and digits share a baseline and heights, so text lines up, and leave the
// rightmost column clear, so neighbours do not touch.
TEST(AdapterFont, LettersAndDigitsKeepToTheirRows) {
    // The lowercase letters at the end have ascenders that reach the cap height, so they obey the
    // same rule as capitals. f, i and t are in none of the three lists; of the checks in this test
    // they meet only the column check at the end.
    const std::string capitals = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789bdhkl";  // not Q: its tail
    const std::string xHeight = "acemnorsuvwxz";
    const std::string descenders = "gjpqy";
    for (const FontShape& f : fonts()) {
        SCOPED_TRACE(f.name);
        const int last = f.height - 1;
        for (char ch : capitals) {
            SCOPED_TRACE(show(ch));
            EXPECT_NE(row(f, ch, f.capTop), 0) << "does not reach the cap height";
            EXPECT_NE(row(f, ch, f.baseline), 0) << "does not stand on the baseline";
            // With capTop 0, as in the 8x8 font, there is no row above the capitals to check.
            EXPECT_TRUE(f.capTop == 0 || rowsBlank(f, ch, 0, f.capTop - 1)) << "above the cap";
            EXPECT_TRUE(rowsBlank(f, ch, f.baseline + 1, last)) << "below the baseline";
        }
        for (char ch : xHeight) {
            SCOPED_TRACE(show(ch));
            EXPECT_NE(row(f, ch, f.xTop), 0) << "does not reach the x-height";
            EXPECT_NE(row(f, ch, f.baseline), 0) << "does not stand on the baseline";
            EXPECT_TRUE(rowsBlank(f, ch, 0, f.xTop - 1)) << "above the x-height";
            EXPECT_TRUE(rowsBlank(f, ch, f.baseline + 1, last)) << "below the baseline";
        }
        for (char ch : descenders) {
            // Only some ink below the baseline is asked for; how far a tail reaches is left open.
            EXPECT_FALSE(rowsBlank(f, ch, f.baseline + 1, last)) << show(ch) << " has no tail";
        }
        for (int c = 0x21; c <= 0x7e; ++c) {
            if (c == '_') continue;  // the underline runs the whole cell
            for (int y = 0; y < f.height; ++y) {
                // Bit 0 is the rightmost pixel, column 7.
                EXPECT_EQ(row(f, c, y) & 1, 0) << show(c) << " row " << y << " uses column 7";
            }
        }
    }
}

// Which way each line-drawing character runs: up, down, left, right; 0 none,
// 1 single line, 2 double line.
struct Lines {
    int code;
    // One digit for each direction, in the order up, down, left, right. "1120" for 0xb5 means a
    // single line up and down, a double line to the left and nothing to the right.
    const char* arms;
};
// Covers each code from 0xb3 to 0xda once, 40 in all.
constexpr Lines kLines[] = {
    {0xb3, "1100"}, {0xb4, "1110"}, {0xb5, "1120"}, {0xb6, "2210"}, {0xb7, "0210"}, {0xb8, "0120"},
    {0xb9, "2220"}, {0xba, "2200"}, {0xbb, "0220"}, {0xbc, "2020"}, {0xbd, "2010"}, {0xbe, "1020"},
    {0xbf, "0110"}, {0xc0, "1001"}, {0xc1, "1011"}, {0xc2, "0111"}, {0xc3, "1101"}, {0xc4, "0011"},
    {0xc5, "1111"}, {0xc6, "1102"}, {0xc7, "2201"}, {0xc8, "2002"}, {0xc9, "0202"}, {0xca, "2022"},
    {0xcb, "0222"}, {0xcc, "2202"}, {0xcd, "0022"}, {0xce, "2222"}, {0xcf, "1022"}, {0xd0, "2011"},
    {0xd1, "0122"}, {0xd2, "0211"}, {0xd3, "2001"}, {0xd4, "1002"}, {0xd5, "0102"}, {0xd6, "0201"},
    {0xd7, "2211"}, {0xd8, "1122"}, {0xd9, "1010"}, {0xda, "0101"},
};

// The rows at which a glyph touches the left (bit 7) or right (bit 0) edge.
uint32_t edgeRows(const FontShape& f, int c, int bit) {
    uint32_t rows = 0;
    for (int y = 0; y < f.height; ++y) {
        // Bit y of the result stands for row y; the taller font needs 16 of the 32 bits.
        if (row(f, c, y) & bit) rows |= 1u << y;
    }
    return rows;
}

// Each line leaves its cell exactly where the matching straight line does, so
// frames drawn from these characters join without gaps or steps.
TEST(AdapterFont, LineDrawingCharactersJoinAtTheCellEdges) {
    for (const FontShape& f : fonts()) {
        SCOPED_TRACE(f.name);
        const int last = f.height - 1;
        // The straight lines serve as references, indexed by the arm digit: 0 is an empty edge, 1
        // the single line (0xb3, 0xc4), 2 the double line (0xba, 0xcd). A vertical reference is a
        // whole row of pixels, a horizontal one a set of rows.
        const int vertical[3] = {0, row(f, 0xb3, 0), row(f, 0xba, 0)};
        const uint32_t horizontal[3] = {0, edgeRows(f, 0xc4, 0x80), edgeRows(f, 0xcd, 0x80)};
        // The references must be drawn and differ from each other, or the comparisons below could
        // not tell no line, a single line and a double line apart.
        ASSERT_NE(vertical[1], 0);
        ASSERT_NE(vertical[2], 0);
        ASSERT_NE(vertical[1], vertical[2]);
        ASSERT_NE(horizontal[1], 0u);
        ASSERT_NE(horizontal[2], 0u);
        ASSERT_NE(horizontal[1], horizontal[2]);
        for (const Lines& l : kLines) {
            SCOPED_TRACE(show(l.code));
            // For 0xd6, "0201", the top row must be empty, the bottom row must equal that of 0xba,
            // the left edge must be clear and the right edge must be lit at the rows of 0xc4.
            EXPECT_EQ(row(f, l.code, 0), vertical[l.arms[0] - '0']) << "top edge";
            EXPECT_EQ(row(f, l.code, last), vertical[l.arms[1] - '0']) << "bottom edge";
            EXPECT_EQ(edgeRows(f, l.code, 0x80), horizontal[l.arms[2] - '0']) << "left edge";
            // The right edge is held to rows taken from the left edge of the straight lines, so a
            // line leaves one cell at the height where it enters the next.
            EXPECT_EQ(edgeRows(f, l.code, 0x01), horizontal[l.arms[3] - '0']) << "right edge";
        }
    }
}

TEST(AdapterFont, BlocksFillTheirPartOfTheCellAndShadesGetDarker) {
    for (const FontShape& f : fonts()) {
        SCOPED_TRACE(f.name);
        const int half = f.height / 2;
        for (int y = 0; y < f.height; ++y) {
            SCOPED_TRACE(y);
            EXPECT_EQ(row(f, 0xdb, y), 0xff);                  // full
            EXPECT_EQ(row(f, 0xdc, y), y >= half ? 0xff : 0);  // lower half
            EXPECT_EQ(row(f, 0xdd, y), 0xf0);                  // left half
            EXPECT_EQ(row(f, 0xde, y), 0x0f);                  // right half
            EXPECT_EQ(row(f, 0xdf, y), y < half ? 0xff : 0);   // upper half
        }
        const int cell = 8 * f.height;
        // The shades light a quarter, a half and three quarters of the cell: 16, 32 and 48 of 64
        // pixels in the 8x8 font. Multiplying the count keeps the comparison exact, with no
        // rounding.
        EXPECT_EQ(inkCount(f, 0xb0) * 4, cell);
        EXPECT_EQ(inkCount(f, 0xb1) * 2, cell);
        EXPECT_EQ(inkCount(f, 0xb2) * 4, cell * 3);
    }
}

// --- the tool ---------------------------------------------------------------

std::string glyph(const std::string& header, int rows, const std::string& pattern = "..####..") {
    // An empty header still yields its newline. Callers that want bare rows to continue a glyph
    // drop it with substr(1).
    std::string s = header + "\n";
    for (int i = 0; i < rows; ++i) s += pattern + "\n";
    return s;
}

class MakeAdapterFont : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests that run at the same time out of each other's
        // folders. Anything left under the same name is removed first, so a stale out.cpp cannot
        // pass for new output.
        dir_ = std::filesystem::temp_directory_path() /
               ("retrace-font-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the tool on the two sources; returns its exit status, and what it said.
    int run(const std::string& src8, const std::string& src16, std::string& said) {
        write("font-8x8.txt", src8);
        write("font-8x16.txt", src16);
        // Arguments are the 8x8 source, the 8x16 source and the output, in that order. The quotes
        // keep paths with spaces whole, and only standard error goes to said.txt.
        const std::string cmd = std::string("'") + RETRACE_BINARY_DIR "/make_adapter_font' '" +
                                path("font-8x8.txt") + "' '" + path("font-8x16.txt") + "' '" +
                                path("out.cpp") + "' 2>'" + path("said.txt") + "'";
        const int status = std::system(cmd.c_str());
        std::ifstream in(path("said.txt"));
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // system() gives a wait status, not an exit code, so it has to be unpacked. The -1 for a
        // run that did not exit normally matches neither the 0 nor the 1 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    bool outputWritten() const { return std::filesystem::exists(dir_ / "out.cpp"); }

    static std::string good8() { return "font 8x8\n" + glyph("char 0x41 'A'", 8); }
    static std::string good16() { return "font 8x16\n" + glyph("char 0x41 'A'", 16); }

  private:
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the tool starts.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::filesystem::path dir_;
};

TEST_F(MakeAdapterFont, AcceptsWellFormedSources) {
    std::string said;
    // A semicolon opens a comment, yet the quoted ';' in a label must be read as the character
    // 0x3B. Blank lines are allowed too.
    const std::string src8 = "; a comment\nfont 8x8   ; trailing comment\n\n" +
                             glyph("char 0x3B ';'", 8, "#......#") +
                             glyph("char 0xC4 line-horizontal", 8, "########");
    ASSERT_EQ(run(src8, good16(), said), 0) << said;
    EXPECT_EQ(said, "");
    std::ifstream in(path("out.cpp"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pattern "#......#" has bits 7 and 0 set, 0x81, and its glyph has eight such rows.
    EXPECT_NE(text.find("0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81,"), std::string::npos);
    EXPECT_NE(text.find("adapterFont8x16()"), std::string::npos);
}

struct Malformed {
    const char* what;
    std::string src8;
    std::string src16;
    const char* where;    // file:line the message must name
    const char* message;  // part of the message
};

TEST_F(MakeAdapterFont, RejectsMalformedSourcesNamingFileAndLine) {
    const std::string f8 = "font 8x8\n";
    const std::string rowsA = "char 0x41 'A'\n";
    const std::vector<Malformed> cases = {
        {"row too wide", f8 + rowsA + "........\n.........\n" + glyph("", 6).substr(1), good16(),
         "font-8x8.txt:4:", "9 pixels wide"},
        {"row too narrow", good8(),
         "font 8x16\n" + glyph("char 0x42 'B'", 2) + ".....\n" + glyph("", 13).substr(1),
         "font-8x16.txt:5:", "5 pixels wide"},
        {"bad pixel", f8 + rowsA + "..##.o..\n" + glyph("", 7).substr(1), good16(),
         "font-8x8.txt:3:", "bad pixel 'o'"},
        {"code drawn twice", good8() + glyph("char 0x41", 8), good16(),
         "font-8x8.txt:11:", "drawn twice (first at line 2)"},
        {"too few rows", f8 + glyph("char 0x41 'A'", 7) + glyph("char 0x42 'B'", 8), good16(),
         "font-8x8.txt:2:", "has 7 rows, must have 8"},
        {"too few rows at the end", good8(), "font 8x16\n" + glyph("char 0x41 'A'", 15),
         "font-8x16.txt:2:", "has 15 rows, must have 16"},
        {"too many rows", f8 + glyph("char 0x41 'A'", 9), good16(),
         "font-8x8.txt:11:", "more than 8 rows"},
        {"label of another character", f8 + glyph("char 0x41 'B'", 8), good16(),
         "font-8x8.txt:2:", "not the character 0x41"},
        {"code out of range", f8 + glyph("char 0x141", 8), good16(),
         "font-8x8.txt:2:", "bad character code"},
        {"files swapped", good8(), "font 8x8\n" + glyph("char 0x41 'A'", 8),
         "font-8x16.txt:1:", "must hold the 8x16 font"},
        {"row before any glyph", "font 8x8\n..##....\n" + glyph("char 0x41 'A'", 8), good16(),
         "font-8x8.txt:2:", "outside any glyph"},
        {"unknown statement", good8() + "glyph 0x42\n", good16(),
         "font-8x8.txt:11:", "expected 'font', 'char' or a glyph row"},
    };
    for (const Malformed& m : cases) {
        SCOPED_TRACE(m.what);
        std::string said;
        // The cases share one folder, so output from an earlier case must not be blamed on this
        // one.
        std::filesystem::remove(path("out.cpp"));
        EXPECT_EQ(run(m.src8, m.src16, said), 1);
        EXPECT_NE(said.find(std::string(m.where) + " "), std::string::npos) << said;
        EXPECT_NE(said.find(m.message), std::string::npos) << said;
        // A rejected source must leave no output file behind, not even a partial one.
        EXPECT_FALSE(outputWritten());
    }
}

}  // namespace
}  // namespace retrace
