// Builds the zoom-distort's picture, data/qbinside.spr, from its drawing in
// data/src/qbinside.txt: the palette for entries 128..255 (384 bytes, red, green,
// blue per entry) and the 100x100 picture (10000 bytes, rows top first).
//
// The drawing is a list of shapes in materials. Each shape has a rounded edge of a
// given width; the tool turns the covered shapes into a height field and lights it
// from one direction, so each material shows as embossed metal or enamel in its own
// run of shades. Pixels that no shape covers get colour 129, the plasma's window.
//
// Usage: make_zoom_picture SOURCE OUTPUT [PREVIEW.ppm]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Width and height of the square picture in pixels. Both passes of drawPicture and the preview
// index it as y * kSide + x.
constexpr int kSide = 100;
// Lies just below 130, the lowest shade readDrawing lets a material use, so a pixel of this value
// can only mean that no material covers it.
constexpr int kWindow = 129;
// In the same unit as x and y, so the height differences in drawPicture are true slopes. A larger
// value tilts the rounded edges more and strengthens their light and shade.
constexpr double kReliefPixels = 2.5;  // height of a fully raised surface

// An inclusive run of palette entries: lighting level 0 gives first, level 1 gives last.
struct Material {
    int first = 0, last = 0;
};

// One drawn shape. The meaning of args depends on kind, and its size must match argCounts in
// readDrawing, because inside() indexes it unchecked. A window shape keeps the default material,
// which drawPicture never reads.
struct Shape {
    std::string kind;
    std::vector<double> args;
    double bevel = 1;
    bool window = false;
    Material material;

    // Distance from (x, y) to the shape's edge, positive inside.
    double inside(double x, double y) const {
        const auto& a = args;
        if (kind == "box") return boxInside(x, y, a[0], a[1], a[2], a[3]);
        // Inside the outer box and outside the inner one. With corners 10 and 20 and w = 2 the
        // inner box starts at 12: column 11 gives min(1.5, 0.5) = 0.5 and is covered, column 12
        // gives -0.5 and is not, so the border is exactly two pixels wide.
        if (kind == "frame") {
            const double w = a[4];
            return std::min(boxInside(x, y, a[0], a[1], a[2], a[3]),
                            -boxInside(x, y, a[0] + w, a[1] + w, a[2] - w, a[3] - w));
        }
        if (kind == "disc") return a[2] - std::hypot(x - a[0], y - a[1]);
        if (kind == "ring") {
            const double r = std::hypot(x - a[0], y - a[1]);
            return std::min(r - a[2], a[3] - r);
        }
        // The sum of the two offsets grows by the square root of 2 for each pixel moved straight
        // across a slanted side, so the division turns it into a real distance and the bevel is as
        // wide as on other shapes.
        if (kind == "diamond")
            return (a[2] - std::fabs(x - a[0]) - std::fabs(y - a[1])) / std::sqrt(2.0);
        // bar: half the width less the distance to the segment
        const double dx = a[2] - a[0], dy = a[3] - a[1];
        const double len2 = dx * dx + dy * dy;
        // Position of the nearest point along the segment, 0 at one end and 1 at the other. The
        // clamp gives the bar round ends; when both ends coincide, the 0 avoids a division by zero
        // and the bar becomes a disc of diameter a[4].
        const double t =
            len2 == 0 ? 0 : std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / len2, 0.0, 1.0);
        return a[4] / 2 - std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
    }

    static double boxInside(double x, double y, double x1, double y1, double x2, double y2) {
        // The half pixel makes both corners inclusive: a box from 10 to 12 covers 10, 11 and 12,
        // since x = 10 gives 0.5 and x = 9 gives -0.5.
        return std::min({x - x1, x2 - x, y - y1, y2 - y}) + 0.5;
    }
};

// Entry 0 of the palette is colour 128, and entries no palette line sets stay black. Later shapes
// lie over earlier ones. The light vector points from the surface towards the light, with y down
// and z towards the viewer, so the default shines from the upper left.
struct Drawing {
    std::array<std::array<int, 3>, 128> palette{};
    std::vector<Shape> shapes;
    double lightX = -1, lightY = -1, lightZ = 1;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "make_zoom_picture: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

Drawing readDrawing(const char* path) {
    std::ifstream in(path);
    if (!in) fail(path, "cannot read");
    Drawing drawing;
    std::map<std::string, Material> materials;
    // How many numbers precede the bevel and material of each kind. A new kind needs an entry here
    // and a branch in Shape::inside, which treats whatever it doesn't recognise as a bar.
    const std::map<std::string, int> argCounts = {{"box", 4},  {"frame", 5},   {"disc", 3},
                                                  {"ring", 4}, {"diamond", 3}, {"bar", 5}};
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        const std::string where = std::string(path) + ":" + std::to_string(lineNumber);
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::string keyword;
        if (!(words >> keyword)) continue;
        if (keyword == "palette") {
            int first, last, from[3], to[3];
            if (!(words >> first >> last >> from[0] >> from[1] >> from[2]))
                fail(where, "palette needs FIRST LAST R1 G1 B1 [R2 G2 B2]");
            // Without a second colour the whole range gets the first one.
            if (!(words >> to[0])) {
                std::copy(from, from + 3, to);
            } else if (!(words >> to[1] >> to[2])) {
                fail(where, "palette needs FIRST LAST R1 G1 B1 [R2 G2 B2]");
            }
            if (first < 128 || last > 255 || first > last)
                fail(where, "palette entries lie in 128..255");
            for (int c = 0; c < 3; ++c) {
                if (from[c] < 0 || from[c] > 63 || to[c] < 0 || to[c] > 63)
                    fail(where, "components lie in 0..63");
            }
            for (int e = first; e <= last; ++e) {
                // Blends evenly with both ends exact: 130 to 134 from 0 to 63 gives 0, 16, 32, 47,
                // 63. A single entry takes the first colour, which also avoids dividing by zero.
                const double t = last == first ? 0 : double(e - first) / (last - first);
                for (int c = 0; c < 3; ++c) {
                    drawing.palette[e - 128][c] =
                        static_cast<int>(std::lround(from[c] + t * (to[c] - from[c])));
                }
            }
        } else if (keyword == "material") {
            std::string name;
            Material m;
            if (!(words >> name >> m.first >> m.last) || m.first < 130 || m.last > 255 ||
                m.first >= m.last)
                fail(where, "material needs NAME FIRST LAST within 130..255");
            // Shapes copy their material, so it must be defined above them, and redefining a name
            // changes only the shapes that follow.
            materials[name] = m;
        } else if (keyword == "light") {
            if (!(words >> drawing.lightX >> drawing.lightY >> drawing.lightZ))
                fail(where, "light needs X Y Z");
        } else if (auto count = argCounts.find(keyword); count != argCounts.end()) {
            Shape shape;
            shape.kind = keyword;
            shape.args.resize(static_cast<std::size_t>(count->second));
            for (double& a : shape.args) {
                if (!(words >> a))
                    fail(where, keyword + " needs " + std::to_string(count->second) + " numbers");
            }
            std::string material;
            if (!(words >> shape.bevel >> material) || shape.bevel <= 0)
                fail(where, "needs BEVEL (above 0) MATERIAL");
            if (material == "window") {
                shape.window = true;
            } else if (auto m = materials.find(material); m != materials.end()) {
                shape.material = m->second;
            } else {
                fail(where, "unknown material " + material);
            }
            drawing.shapes.push_back(shape);
        } else {
            fail(where, "unknown keyword " + keyword);
        }
        std::string extra;
        if (words >> extra) fail(where, "unexpected " + extra);
    }
    return drawing;
}

// Works in two passes, because the slope at a pixel needs the heights of its right and lower
// neighbours, which must all be known before any pixel is lit.
std::vector<uint8_t> drawPicture(const Drawing& drawing) {
    // The topmost shape at each pixel and the height of its rounded surface there.
    std::vector<int> top(kSide * kSide, -1);
    std::vector<double> height(kSide * kSide, 0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Searches from the last shape down and stops at the first that covers the pixel. A
            // window shape also stops the search but records nothing, so it cuts a hole through
            // everything beneath it.
            for (int s = static_cast<int>(drawing.shapes.size()) - 1; s >= 0; --s) {
                const Shape& shape = drawing.shapes[static_cast<std::size_t>(s)];
                const double d = shape.inside(x, y);
                if (d <= 0) continue;
                if (!shape.window) {
                    const double t = std::min(1.0, d / shape.bevel);
                    top[y * kSide + x] = s;
                    // A quarter-circle profile, steep at the rim and level once d reaches the
                    // bevel. With bevel 2, d = 0.5 gives t = 0.25 and a height of about 1.65; from
                    // d = 2 on it is 2.5.
                    height[y * kSide + x] = kReliefPixels * std::sqrt(1 - (1 - t) * (1 - t));
                }
                break;
            }
        }
    }
    auto heightAt = [&](int x, int y) {
        // Clamping repeats the border pixels outwards, so the picture's own edge doesn't look like
        // a drop.
        return height[std::clamp(y, 0, kSide - 1) * kSide + std::clamp(x, 0, kSide - 1)];
    };
    const double lightLength =
        std::sqrt(drawing.lightX * drawing.lightX + drawing.lightY * drawing.lightY +
                  drawing.lightZ * drawing.lightZ);
    const double lx = drawing.lightX / lightLength, ly = drawing.lightY / lightLength,
                 lz = drawing.lightZ / lightLength;
    std::vector<uint8_t> picture(kSide * kSide, kWindow);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int s = top[y * kSide + x];
            if (s < 0) continue;
            const double gx = (heightAt(x + 1, y) - heightAt(x - 1, y)) / 2;
            const double gy = (heightAt(x, y + 1) - heightAt(x, y - 1)) / 2;
            const double nLength = std::sqrt(gx * gx + gy * gy + 1);
            // Cosine between the light and the surface normal (-gx, -gy, 1) / nLength. On flat
            // ground it is simply lz.
            const double lit = (-gx * lx - gy * ly + lz) / nLength;
            // Reflected highlight towards the viewer, for the metals' sheen.
            const double sheen = std::pow(std::max(0.0, 2 * lit / nLength - lz), 12);
            // The terms can add up to 1.3, so the clamp keeps the shade within the material's run.
            // Flat ground under the default light gets about 0.61, which in a run of 130 to 160 is
            // shade 148.
            const double level =
                std::clamp(0.15 + 0.8 * std::max(0.0, lit) + 0.35 * sheen, 0.0, 1.0);
            const Material& m = drawing.shapes[static_cast<std::size_t>(s)].material;
            picture[y * kSide + x] =
                static_cast<uint8_t>(m.first + std::lround(level * (m.last - m.first)));
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_zoom_picture SOURCE OUTPUT [PREVIEW.ppm]\n");
        return 2;
    }
    // Reading ends the program on any error it reports, before the output is opened, so a refused
    // drawing leaves an existing file untouched.
    const Drawing drawing = readDrawing(argv[1]);
    const std::vector<uint8_t> picture = drawPicture(drawing);

    std::vector<uint8_t> bytes;
    for (const auto& entry : drawing.palette) {
        for (int c : entry) bytes.push_back(static_cast<uint8_t>(c));
    }
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(argv[2], "cannot write");

    if (argc == 4) {
        std::ofstream ppm(argv[3], std::ios::binary);
        ppm << "P6\n" << kSide << ' ' << kSide << "\n255\n";
        for (uint8_t p : picture) {
            // Windows in green, where the plasma will show.
            const std::array<int, 3> c =
                p == kWindow ? std::array<int, 3>{0, 40, 15} : drawing.palette[p - 128];
            // Widens 0..63 to the 0..255 of the preview; the picture file itself keeps the small
            // components.
            for (int v : c) ppm.put(static_cast<char>(v * 255 / 63));
        }
    }
    return 0;
}
