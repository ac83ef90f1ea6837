// Samples the teapot's bicubic patches into the point cloud of an object file.
//
// The source lists the control points ("point INDEX X Y Z") and the patches ("patch
// PART I1 .. I16", four rows of four control points); ';' starts a note. Each patch is
// sampled on a grid whose spacing along each direction follows the patch's own length,
// so the points lie about evenly over the whole surface: the thin spout and handle get
// as dense a cloud as the body. The grid's spacing is the smallest for which the cloud,
// rounded to whole coordinates and with repeated points dropped, still fits the show's
// 4097 points. The teapot stands upright in the show's axes (y down, so its lid is at
// -y), the spout to +x, centred and scaled so that its longest side spans -127 .. 127.
//
// The file is the vertex count, two counts of 0, then x, y, z + 128 of each point.
//
// usage: make_teapot PATCHES.txt OUTPUT.3do
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/data/point_cloud.h"

namespace {

using namespace retrace::tools;

double distance(Vec a, Vec b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

struct Patch {
    std::string part;
    std::array<int, 16> index{};
};

int fail(const std::string& message) {
    std::cerr << "make_teapot: " << message << "\n";
    return 1;
}

std::array<double, 4> bernstein(double t) {
    const double s = 1 - t;
    return {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
}

Vec evaluate(const std::array<Vec, 16>& c, double u, double v) {
    const auto bu = bernstein(u), bv = bernstein(v);
    Vec p;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) p = p + (bu[r] * bv[k]) * c[r * 4 + k];
    return p;
}

// The longest of a few iso-curves of the patch along u (alongU) or along v.
double length(const std::array<Vec, 16>& c, bool alongU) {
    double longest = 0;
    for (int i = 0; i <= 4; ++i) {
        double sum = 0;
        Vec last = alongU ? evaluate(c, 0, i / 4.0) : evaluate(c, i / 4.0, 0);
        for (int j = 1; j <= 32; ++j) {
            const Vec p = alongU ? evaluate(c, j / 32.0, i / 4.0) : evaluate(c, i / 4.0, j / 32.0);
            sum += distance(last, p);
            last = p;
        }
        longest = std::max(longest, sum);
    }
    return longest;
}

// The cloud at a grid spacing, in the show's axes, rounded, repeats dropped.
std::vector<Point> sample(const std::vector<std::array<Vec, 16>>& patches, double spacing,
                          Vec centre, double scale) {
    std::vector<Point> cloud;
    std::set<Point> seen;
    for (const auto& c : patches) {
        const int nu = std::max(1, static_cast<int>(std::ceil(length(c, true) / spacing)));
        const int nv = std::max(1, static_cast<int>(std::ceil(length(c, false) / spacing)));
        for (int i = 0; i <= nu; ++i) {
            for (int j = 0; j <= nv; ++j) {
                const Vec p = evaluate(c, static_cast<double>(i) / nu, static_cast<double>(j) / nv);
                const Point q = {static_cast<int>(std::lround((p.x - centre.x) * scale)),
                                 static_cast<int>(std::lround(-(p.z - centre.z) * scale)),
                                 static_cast<int>(std::lround((p.y - centre.y) * scale))};
                if (seen.insert(q).second) cloud.push_back(q);
            }
        }
    }
    return cloud;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_teapot PATCHES.txt OUTPUT.3do");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    std::vector<Vec> points;
    std::vector<Patch> patches;
    std::string raw;
    for (int lineNumber = 1; std::getline(in, raw); ++lineNumber) {
        const std::string text = raw.substr(0, raw.find(';'));
        std::istringstream words(text);
        std::string verb;
        if (!(words >> verb)) continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (verb == "point") {
            int index = 0;
            Vec p;
            if (!(words >> index >> p.x >> p.y >> p.z))
                return fail(where + "a point needs an index and three coordinates");
            if (index != static_cast<int>(points.size()))
                return fail(where + "point " + std::to_string(index) + " out of order");
            points.push_back(p);
        } else if (verb == "patch") {
            Patch patch;
            if (!(words >> patch.part)) return fail(where + "a patch needs its part's name");
            for (int& i : patch.index) {
                if (!(words >> i)) return fail(where + "a patch needs 16 control points");
            }
            patches.push_back(patch);
        } else {
            return fail(where + "unknown entry '" + verb + "'");
        }
    }
    if (patches.empty()) return fail("no patches");

    std::vector<std::array<Vec, 16>> controls;
    Vec low{1e9, 1e9, 1e9}, high{-1e9, -1e9, -1e9};
    for (const Patch& patch : patches) {
        std::array<Vec, 16> c;
        for (int k = 0; k < 16; ++k) {
            const int i = patch.index[k];
            if (i < 0 || i >= static_cast<int>(points.size()))
                return fail("patch of the " + patch.part + " names point " + std::to_string(i) +
                            ", which is not listed");
            c[k] = points[i];
            // The published lid is widened so that it meets the rim.
            if (patch.part == "lid") c[k] = {c[k].x * 1.077, c[k].y * 1.077, c[k].z};
        }
        controls.push_back(c);
        // The surface stays inside its control points' box; sample it for the true box.
        for (int i = 0; i <= 16; ++i) {
            for (int j = 0; j <= 16; ++j) {
                const Vec p = evaluate(c, i / 16.0, j / 16.0);
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
        }
    }
    const Vec centre = 0.5 * (low + high);
    const double longest = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    const double scale = 254.0 / longest;

    // The finest spacing whose cloud still fits: the count falls as the spacing grows.
    const std::vector<Point> cloud = densestFittingCloud(
        [&](double spacing) { return sample(controls, spacing, centre, scale); }, longest,
        longest / 4, 60);
    if (cloud.empty()) return fail("even a coarse grid gives more than 4097 points");

    if (!writeObjectFile(argv[2], cloud)) return fail(std::string("cannot write ") + argv[2]);
    std::cout << "make_teapot: " << cloud.size() << " points from " << patches.size()
              << " patches\n";
    return 0;
}
