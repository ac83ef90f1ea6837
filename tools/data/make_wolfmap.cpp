// Builds the walk's grid file from its drawing: 32 rows of 32 cells, '#' a wall and
// '.' open floor, lines starting with ';' are notes. Writes W and H (32, 32) and the
// 1024 cell bytes, row 0 first.
//
// Refuses a drawing that is not 32 x 32, uses another character, leaves the start
// cell (row 1, column 1) walled, or lets a cell reachable from the start touch the
// grid's edge: the walk keeps the player inside only by the walls.
//
// usage: make_wolfmap SOURCE.txt OUTPUT.wad
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;

int fail(const std::string& message) {
    std::cerr << "make_wolfmap: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_wolfmap SOURCE.txt OUTPUT.wad");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    std::vector<std::string> rows;
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == ';') continue;
        if (static_cast<int>(text.size()) != kSize) {
            return fail("line " + std::to_string(lineNumber) + ": a row needs 32 cells, this has " +
                        std::to_string(text.size()));
        }
        for (char c : text) {
            if (c != '#' && c != '.') {
                return fail("line " + std::to_string(lineNumber) + ": unknown cell '" +
                            std::string(1, c) + "' (use '#' or '.')");
            }
        }
        rows.push_back(text);
    }
    if (static_cast<int>(rows.size()) != kSize) {
        return fail("the grid needs 32 rows, the drawing has " + std::to_string(rows.size()));
    }
    if (rows[1][1] != '.') return fail("the start cell (row 1, column 1) must be open");

    // Everything reachable from the start must stay off the edge rows and columns.
    std::array<std::array<bool, kSize>, kSize> seen{};
    std::vector<std::pair<int, int>> stack{{1, 1}};
    seen[1][1] = true;
    while (!stack.empty()) {
        auto [r, k] = stack.back();
        stack.pop_back();
        if (r == 0 || k == 0 || r == kSize - 1 || k == kSize - 1) {
            return fail("open cell (row " + std::to_string(r) + ", column " + std::to_string(k) +
                        ") is reachable from the start and not enclosed by walls");
        }
        const int dr[] = {-1, 1, 0, 0}, dk[] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
            const int nr = r + dr[d], nk = k + dk[d];
            if (rows[nr][nk] == '.' && !seen[nr][nk]) {
                seen[nr][nk] = true;
                stack.emplace_back(nr, nk);
            }
        }
    }

    std::vector<unsigned char> bytes{kSize, kSize};
    for (const auto& row : rows) {
        for (char c : row) bytes.push_back(c == '#' ? 1 : 0);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
