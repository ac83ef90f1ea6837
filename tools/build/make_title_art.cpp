// make_title_art: builds the title screen's artwork from its drawn source.
//
//   make_title_art <title.txt> <out.cpp>
//
// Reads the shapes of data/src/title.txt (the format is described at the top of that
// file: `shape`, then `outline`, `inner` and `fill`, or `box`), checks them, and
// writes a C++ source that defines titleShapes() of screens/line_art_title.h, each
// outline closed by repeating its first point.
//
// Any fault (a statement outside a shape, a point off the screen, an outline of fewer
// than three points, a shape without a fill or with a box and outlines both, a count
// of shapes other than nine, ...) is reported as "file:line: message" and the tool
// exits with status 1, leaving the output alone. The output depends on the source
// only: the same source gives the same bytes.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kShapes = 9;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

struct Point {
    int x = 0, y = 0;
};

struct Shape {
    std::string name;
    int line = 0;
    std::vector<Point> outline, inner, fill, box;
};

class Reader {
  public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    // Reads and checks the file; false (with the faults printed) if anything is wrong.
    bool read() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) {
            std::cerr << path_ << ": cannot open\n";
            return false;
        }
        std::string text;
        while (std::getline(in, text)) {
            ++lineNo_;
            statement(text.substr(0, text.find(';')));
        }
        for (const Shape& s : shapes_) finish(s);
        if (static_cast<int>(shapes_.size()) != kShapes) {
            fault(lineNo_, "the title has " + std::to_string(kShapes) + " shapes, this file " +
                               std::to_string(shapes_.size()));
        }
        return faults_ == 0;
    }

    const std::vector<Shape>& shapes() const { return shapes_; }

  private:
    void fault(int line, const std::string& message) {
        std::cerr << path_ << ":" << line << ": " << message << "\n";
        ++faults_;
    }

    void statement(const std::string& code) {
        std::istringstream words(code);
        std::string verb;
        if (!(words >> verb)) return;
        if (verb == "shape") {
            Shape s;
            s.line = lineNo_;
            if (!(words >> s.name)) fault(lineNo_, "a shape needs a name");
            shapes_.push_back(s);
            return;
        }
        if (shapes_.empty()) {
            fault(lineNo_, "'" + verb + "' before the first 'shape'");
            return;
        }
        Shape& s = shapes_.back();
        std::vector<Point>* points = verb == "outline" ? &s.outline
                                     : verb == "inner" ? &s.inner
                                     : verb == "fill"  ? &s.fill
                                     : verb == "box"   ? &s.box
                                                       : nullptr;
        if (!points) {
            fault(lineNo_, "unknown statement '" + verb + "'");
            return;
        }
        if (!points->empty()) {
            fault(lineNo_, "a second '" + verb + "' in shape " + s.name);
            return;
        }
        for (std::string word; words >> word;) {
            Point p;
            char comma = 0, rest = 0;
            if (std::sscanf(word.c_str(), "%d%c%d%c", &p.x, &comma, &p.y, &rest) != 3 ||
                comma != ',') {
                fault(lineNo_, "'" + word + "' is not a point X,Y");
                return;
            }
            if (p.x < 0 || p.x >= kScreenWidth || p.y < 0 || p.y >= kScreenHeight) {
                fault(lineNo_, "point " + word + " lies off the 320 x 200 screen");
                return;
            }
            points->push_back(p);
        }
        const std::size_t needed = verb == "fill" ? 1 : verb == "box" ? 2 : 3;
        const bool exact = verb == "fill" || verb == "box";
        if (points->size() < needed || (exact && points->size() != needed)) {
            fault(lineNo_, "'" + verb + "' needs " + (exact ? "" : "at least ") +
                               std::to_string(needed) + (needed == 1 ? " point" : " points"));
        }
    }

    // A shape is a box alone, or an outline with its fill point and perhaps an inner one.
    void finish(const Shape& s) {
        if (!s.box.empty()) {
            if (!s.outline.empty() || !s.inner.empty() || !s.fill.empty())
                fault(s.line, "shape " + s.name + " is a box and has outlines or a fill too");
            return;
        }
        if (s.outline.empty()) fault(s.line, "shape " + s.name + " has no outline");
        if (s.fill.empty()) fault(s.line, "shape " + s.name + " has no fill point");
    }

    std::string path_;
    int lineNo_ = 0;
    int faults_ = 0;
    std::vector<Shape> shapes_;
};

std::string pointText(const Point& p) {
    std::string text = "{";
    text += std::to_string(p.x);
    text += ", ";
    text += std::to_string(p.y);
    text += '}';
    return text;
}

// The closed outline as an array of points, the first repeated at the end.
std::string outlineArray(const std::string& name, const std::vector<Point>& points) {
    std::string text = "constexpr TitlePoint " + name + "[] = {";
    for (const Point& p : points) text += pointText(p) + ", ";
    return text + pointText(points.front()) + "};\n";
}

std::string source(const std::vector<Shape>& shapes) {
    std::string arrays, table;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        const Shape& s = shapes[k];
        const std::string id = std::to_string(k + 1);
        table += "        // " + std::to_string(k + 1) + ": " + s.name + "\n";
        if (!s.box.empty()) {
            table +=
                "        TitleShape{.outer = {}, .inner = {}, .fill = {}, .isBox = true, "
                ".boxFrom = " +
                pointText(s.box[0]) + ", .boxTo = " + pointText(s.box[1]) + "},\n";
            continue;
        }
        arrays += outlineArray("kOutline" + id, s.outline);
        std::string inner = "{}";
        if (!s.inner.empty()) {
            arrays += outlineArray("kInner" + id, s.inner);
            inner = "{kInner" + id + ", " + std::to_string(s.inner.size() + 1) + "}";
        }
        table += "        TitleShape{.outer = {kOutline" + id + ", " +
                 std::to_string(s.outline.size() + 1) + "}, .inner = " + inner +
                 ", .fill = " + pointText(s.fill[0]) +
                 ", .isBox = false, .boxFrom = {}, .boxTo = {}},\n";
    }
    return "// Built by make_title_art from data/src/title.txt: do not edit.\n"
           "#include \"screens/line_art_title.h\"\n\n"
           "namespace retrace {\n\nnamespace {\n\n" +
           arrays +
           "\n}  // namespace\n\n"
           "const std::array<TitleShape, 9>& titleShapes() {\n"
           "    static const std::array<TitleShape, 9> shapes{\n" +
           table +
           "    };\n"
           "    return shapes;\n"
           "}\n\n"
           "}  // namespace retrace\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_title_art <title.txt> <out.cpp>\n";
        return 1;
    }
    Reader reader(argv[1]);
    if (!reader.read()) return 1;
    const std::string text = source(reader.shapes());
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
