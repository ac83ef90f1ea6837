// Builds the intro's glyph font from its pen-stroke drawing (data/src/glyphs16.txt):
// each glyph's strokes, arcs and dots are traced with a round pen and sampled 8x8
// times per pixel, and the share of samples under the pen becomes the pixel's
// intensity, 0..15, so the edges come out antialiased.
//
// Writes the 256-byte character map (the glyph of each character code; 0, the blank,
// for every character without a glyph) and 86 glyphs of 16x16 intensity bytes.
//
// Refuses a drawing with an unknown command, a bad number, a character drawn twice, a
// first glyph other than the blank, or other than 86 glyphs, naming the line.
//
// usage: make_glyph_font SOURCE.txt OUTPUT.fnt
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphs = 86;
constexpr int kCell = 16;
constexpr int kSamples = 8;  // per pixel and axis

struct Point {
    double x = 0, y = 0;
};
struct Segment {
    Point a, b;
    double halfWidth = 0;
};
struct Glyph {
    int code = 0;
    std::vector<Segment> segments;
};

int fail(const std::string& message) {
    std::cerr << "make_glyph_font: " << message << "\n";
    return 1;
}

std::optional<double> number(const std::string& word) {
    std::istringstream in(word);
    double v = 0;
    if (!(in >> v) || !in.eof() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<Point> point(const std::string& word) {
    const auto comma = word.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto x = number(word.substr(0, comma)), y = number(word.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

double distanceToSegment(Point p, const Segment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    if (lengthSquared > 0)
        t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / lengthSquared, 0.0, 1.0);
    const double ex = p.x - (s.a.x + t * dx), ey = p.y - (s.a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

std::array<uint8_t, kCell * kCell> rasterise(const Glyph& g) {
    std::array<uint8_t, kCell * kCell> pixels{};
    for (int py = 0; py < kCell; ++py) {
        for (int px = 0; px < kCell; ++px) {
            int inked = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Point p{px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples};
                    for (const Segment& s : g.segments) {
                        if (distanceToSegment(p, s) <= s.halfWidth) {
                            ++inked;
                            break;
                        }
                    }
                }
            }
            constexpr int total = kSamples * kSamples;
            pixels[py * kCell + px] = static_cast<uint8_t>((inked * 15 + total / 2) / total);
        }
    }
    return pixels;
}

// The drawing as read so far: the glyphs in order, the glyph of each character code
// (-1 for none) and the pen's half width.
struct Drawing {
    std::vector<Glyph> glyphs;
    std::array<int, 256> glyphOfCode = [] {
        std::array<int, 256> a{};
        a.fill(-1);
        return a;
    }();
    double halfWidth = 0.8;
};

// "stroke", "dot" and "arc": the segments they add to the glyph being drawn. Empty
// when the command is good, else what is wrong.
std::string addShape(Glyph& g, const std::string& command, const std::vector<std::string>& args,
                     double halfWidth) {
    if (command == "stroke") {
        if (args.size() < 2) return "stroke needs at least two points x,y";
        std::vector<Point> points;
        for (const auto& a : args) {
            const auto p = point(a);
            if (!p) return "'" + a + "' is not a point x,y";
            points.push_back(*p);
        }
        for (std::size_t k = 1; k < points.size(); ++k)
            g.segments.push_back({points[k - 1], points[k], halfWidth});
    } else if (command == "dot") {
        const auto p = args.size() == 1 ? point(args[0]) : std::nullopt;
        if (!p) return "dot needs one point x,y";
        g.segments.push_back({*p, *p, halfWidth});
    } else if (command == "arc") {
        const auto c = args.size() == 4 ? point(args[0]) : std::nullopt;
        const auto r = args.size() == 4 ? point(args[1]) : std::nullopt;
        const auto fromAngle = args.size() == 4 ? number(args[2]) : std::nullopt;
        const auto toAngle = args.size() == 4 ? number(args[3]) : std::nullopt;
        const double from = fromAngle.value_or(0), to = toAngle.value_or(0);
        if (!c || !r || !fromAngle || !toAngle || to <= from || to - from > 360) {
            return "arc needs cx,cy rx,ry FROM TO with FROM < TO <= FROM + 360";
        }
        const int steps = static_cast<int>(std::ceil((to - from) / 5));
        Point previous{};
        for (int k = 0; k <= steps; ++k) {
            const double a = (from + (to - from) * k / steps) * M_PI / 180;
            const Point p{c->x + r->x * std::cos(a), c->y + r->y * std::sin(a)};
            if (k > 0) g.segments.push_back({previous, p, halfWidth});
            previous = p;
        }
    } else {
        return "unknown command '" + command + "'";
    }
    return {};
}

// One command of the drawing: empty when it is good, else what is wrong.
std::string apply(Drawing& d, const std::string& command, const std::vector<std::string>& args) {
    if (command == "pen") {
        const auto w = args.size() == 1 ? number(args[0]) : std::nullopt;
        if (!w || *w <= 0 || *w > kCell) return "pen needs one width in pixels";
        d.halfWidth = *w / 2;
        return {};
    }
    if (command == "glyph") {
        if (args.size() != 1 || (args[0].size() != 1 && args[0] != "space")) {
            return "glyph needs one character, or the word space";
        }
        const int code = args[0] == "space" ? ' ' : static_cast<unsigned char>(args[0][0]);
        if (d.glyphOfCode[code] >= 0) return "the character '" + args[0] + "' has a glyph already";
        if (d.glyphs.empty() && code != ' ')
            return "the first glyph must be the blank (glyph space)";
        d.glyphOfCode[code] = static_cast<int>(d.glyphs.size());
        d.glyphs.push_back({code, {}});
        return {};
    }
    if (d.glyphs.empty()) return "'" + command + "' before the first glyph";
    Glyph& g = d.glyphs.back();
    if (g.code == ' ') return "the blank has no strokes";
    return addShape(g, command, args, d.halfWidth);
}

// The font file: the character map, then every glyph's intensities.
std::vector<uint8_t> fontBytes(const Drawing& d) {
    std::vector<uint8_t> bytes;
    for (int code = 0; code < 256; ++code)
        bytes.push_back(static_cast<uint8_t>(std::max(d.glyphOfCode[code], 0)));
    for (const Glyph& g : d.glyphs) {
        const auto pixels = rasterise(g);
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_glyph_font SOURCE.txt OUTPUT.fnt");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    Drawing drawing;
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::istringstream words(text);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        if (std::string e = apply(drawing, command, args); !e.empty())
            return fail("line " + std::to_string(lineNumber) + ": " + e);
    }
    if (static_cast<int>(drawing.glyphs.size()) != kGlyphs) {
        return fail("the font needs " + std::to_string(kGlyphs) + " glyphs, the drawing has " +
                    std::to_string(drawing.glyphs.size()));
    }

    const std::vector<uint8_t> bytes = fontBytes(drawing);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
