// make_adapter_font: builds the adapter's two character fonts from their drawn source.
//
//   make_adapter_font <8x8.txt> <8x16.txt> <out.cpp>
//
// Reads both sources, checks them, and writes a C++ source that implements
// pc/adapter_font.h. The source format is described at the top of each font
// file in data/src/; in short:
//
//   ; a comment, to the end of the line
//   font 8x16              the first statement: the glyph size of this file
//   char 0x41 'A'          a glyph header: code 0x00..0xFF, then an optional label
//   ..####..               then one line a glyph row, exactly 8 pixels:
//   .##..##.               '#' ink, '.' paper; the leftmost pixel becomes bit 7
//
// A quoted label ('A') must be the character of the code, so a glyph cannot sit at
// the wrong code unnoticed; any other label is a free name ("shade-light"). Blank
// lines are ignored. Codes that are not drawn stay blank.
//
// Any fault (a row of the wrong width, a character other than '#' or '.', a code
// drawn twice, a glyph with too few or too many rows, ...) is reported as
// "file:line: message" and the tool exits with status 1, leaving the output alone.
// The output depends on the sources only: the same sources give the same bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCodes = 256;
constexpr int kWidth = 8;

struct Font {
    int height = 0;
    std::vector<uint8_t> rows;  // kCodes * height
    std::array<bool, kCodes> drawn{};
    std::array<std::string, kCodes> label;  // as written in the header
};

class Reader {
  public:
    Reader(std::string path, int height) : path_(std::move(path)), height_(height) {
        font_.height = height;
        font_.rows.assign(static_cast<size_t>(kCodes * height), 0);
    }

    // Reads and checks the file; false (with the faults printed) if anything is wrong.
    bool read() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) {
            std::cerr << path_ << ": cannot open\n";
            return false;
        }
        std::string line;
        while (std::getline(in, line)) {
            ++lineNo_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            statement(line);
        }
        finishGlyph();
        if (!sawFont_) fault(lineNo_, "no 'font 8x" + std::to_string(height_) + "' statement");
        return faults_ == 0;
    }

    const Font& font() const { return font_; }

  private:
    void fault(int line, const std::string& message) {
        std::cerr << path_ << ":" << line << ": " << message << "\n";
        ++faults_;
    }

    static std::string trim(const std::string& s) {
        size_t b = s.find_first_not_of(" \t");
        if (b == std::string::npos) return "";
        size_t e = s.find_last_not_of(" \t");
        return s.substr(b, e - b + 1);
    }

    // Cuts a ';' comment, except inside a quoted one-character label (';').
    static std::string stripComment(const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\'' && i + 2 < s.size() && s[i + 2] == '\'') {
                i += 2;
                continue;
            }
            if (s[i] == ';') return s.substr(0, i);
        }
        return s;
    }

    static std::string describe(int code) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%02X", code);
        return buf;
    }

    void statement(const std::string& raw) {
        std::string text = trim(stripComment(raw));
        if (text.empty()) return;
        if (text.rfind("font", 0) == 0 && (text.size() == 4 || text[4] == ' ' || text[4] == '\t')) {
            fontStatement(trim(text.substr(4)));
        } else if (text.rfind("char", 0) == 0 &&
                   (text.size() == 4 || text[4] == ' ' || text[4] == '\t')) {
            finishGlyph();
            header(trim(text.substr(4)));
        } else if (text.find_first_of(" \t") == std::string::npos &&
                   text.find_first_of("#.") != std::string::npos) {
            row(text);
        } else {
            fault(lineNo_, "expected 'font', 'char' or a glyph row, found '" + text + "'");
        }
    }

    void fontStatement(const std::string& size) {
        const std::string want = "8x" + std::to_string(height_);
        if (sawFont_) {
            fault(lineNo_, "a second 'font' statement");
            return;
        }
        sawFont_ = true;
        if (glyphs_ > 0) fault(lineNo_, "'font' must come before the first glyph");
        if (size != want) {
            fault(lineNo_,
                  "this file must hold the " + want + " font, but says 'font " + size + "'");
        }
    }

    void header(const std::string& rest) {
        if (!sawFont_) {
            fault(lineNo_, "'font 8x" + std::to_string(height_) + "' must come first");
            sawFont_ = true;  // one complaint is enough
        }
        ++glyphs_;
        std::istringstream words(rest);
        std::string codeText;
        words >> codeText;
        std::string label = trim(rest.substr(std::min(rest.size(), codeText.size())));

        current_.reset();
        rowsSeen_ = 0;
        headerLine_ = lineNo_;
        std::optional<int> code = parseCode(codeText);
        if (!code) {
            fault(lineNo_, "bad character code '" + codeText + "': write 0x00..0xFF");
            skipping_ = true;
            return;
        }
        skipping_ = false;
        if (label.size() == 3 && label.front() == '\'' && label.back() == '\'') {
            if (static_cast<unsigned char>(label[1]) != *code) {
                fault(lineNo_, "label " + label + " is not the character " + describe(*code));
            }
        } else if (!label.empty() && label.front() == '\'') {
            fault(lineNo_, "bad label " + label + ": quote exactly one character");
        }
        if (font_.drawn[*code]) {
            fault(lineNo_, "character " + describe(*code) + " is drawn twice (first at line " +
                               std::to_string(firstLine_[*code]) + ")");
            skipping_ = true;
            return;
        }
        font_.drawn[*code] = true;
        font_.label[*code] = label;
        firstLine_[*code] = lineNo_;
        current_ = *code;
    }

    static std::optional<int> parseCode(const std::string& s) {
        if (s.size() != 4 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
        int value = 0;
        for (size_t i = 2; i < 4; ++i) {
            char c = s[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    void row(const std::string& text) {
        if (!current_ && !skipping_) {
            fault(lineNo_, "a glyph row outside any glyph: start one with 'char 0xNN'");
            return;
        }
        size_t bad = text.find_first_not_of("#.");
        if (bad != std::string::npos) {
            fault(lineNo_, std::string("bad pixel '") + text[bad] + "' in column " +
                               std::to_string(bad + 1) + ": use '#' for ink, '.' for paper");
            ++rowsSeen_;
            return;
        }
        if (text.size() != static_cast<size_t>(kWidth)) {
            fault(lineNo_, "glyph row is " + std::to_string(text.size()) +
                               " pixels wide, must be " + std::to_string(kWidth));
            ++rowsSeen_;
            return;
        }
        if (rowsSeen_ == height_) {
            fault(lineNo_, "glyph " + (current_ ? describe(*current_) : std::string("here")) +
                               " has more than " + std::to_string(height_) + " rows");
            ++rowsSeen_;
            return;
        }
        if (rowsSeen_ > height_) return;  // already reported
        uint8_t bits = 0;
        for (int x = 0; x < kWidth; ++x) {
            if (text[static_cast<size_t>(x)] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
        }
        if (current_) font_.rows[static_cast<size_t>(*current_ * height_ + rowsSeen_)] = bits;
        ++rowsSeen_;
    }

    void finishGlyph() {
        if ((current_ || skipping_) && rowsSeen_ < height_) {
            fault(headerLine_, "glyph " + (current_ ? describe(*current_) : std::string("here")) +
                                   " has " + std::to_string(rowsSeen_) + " rows, must have " +
                                   std::to_string(height_));
        }
        current_.reset();
        skipping_ = false;
    }

    std::string path_;
    int height_;
    Font font_;
    int lineNo_ = 0;
    int faults_ = 0;
    int glyphs_ = 0;
    bool sawFont_ = false;
    std::optional<int> current_;  // the glyph whose rows follow
    bool skipping_ = false;       // rows follow a faulty header: count, do not store
    int rowsSeen_ = 0;
    int headerLine_ = 0;
    std::array<int, kCodes> firstLine_{};
};

std::string hex(uint8_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02x", v);
    return buf;
}

void writeArray(std::ostream& out, const char* name, const Font& font) {
    out << "static const uint8_t " << name << "[256 * " << font.height << "] = {\n";
    for (int c = 0; c < kCodes; ++c) {
        out << "    ";
        for (int y = 0; y < font.height; ++y) {
            out << hex(font.rows[static_cast<size_t>(c * font.height + y)]) << ",";
            if (y + 1 < font.height) out << " ";
        }
        out << "  // " << hex(static_cast<uint8_t>(c));
        // A label ending in a backslash would splice the next line into the comment.
        const std::string& label = font.label[c];
        if (font.drawn[c] && !label.empty() && label.back() != '\\') out << " " << label;
        out << "\n";
    }
    out << "};\n";
}

std::string generate(const Font& f8, const Font& f16, const std::string& name8,
                     const std::string& name16) {
    std::ostringstream out;
    out << "// Generated by make_adapter_font from " << name8 << " and " << name16
        << ": edit those, not this.\n"
        << "#include \"pc/adapter_font.h\"\n\n"
        << "namespace retrace {\n\n";
    writeArray(out, "kAdapterFont8x8", f8);
    out << "\n";
    writeArray(out, "kAdapterFont8x16", f16);
    out << "\n"
        << "const uint8_t* adapterFont8x8() { return kAdapterFont8x8; }\n"
        << "const uint8_t* adapterFont8x16() { return kAdapterFont8x16; }\n\n"
        << "}  // namespace retrace\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_adapter_font <8x8.txt> <8x16.txt> <out.cpp>\n";
        return 2;
    }
    Reader r8(argv[1], 8);
    Reader r16(argv[2], 16);
    bool ok8 = r8.read();
    bool ok16 = r16.read();
    if (!ok8 || !ok16) return 1;

    namespace fs = std::filesystem;
    const std::string text = generate(r8.font(), r16.font(), fs::path(argv[1]).filename().string(),
                                      fs::path(argv[2]).filename().string());
    // Written beside the target and renamed, so a failed run never leaves half a table.
    const fs::path out = argv[3];
    const fs::path tmp = out.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        f.close();
        if (!f) {
            std::cerr << tmp.string() << ": cannot write\n";
            return 1;
        }
    }
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec) {
        std::cerr << out.string() << ": cannot write: " << ec.message() << "\n";
        fs::remove(tmp, ec);
        return 1;
    }
    return 0;
}
