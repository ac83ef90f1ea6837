// Samples the cow, a union of ellipsoids and tapered limbs, into the point cloud of an
// object file.
//
// Each solid's surface gets points about evenly spaced, so many that the whole cloud,
// rounded to whole coordinates with repeated points dropped, just fits the show's 4097
// points. A point that lies inside another solid is dropped, so the cloud shows the
// cow's outside only. The cow is turned into the show's axes (y down), centred and
// scaled so that its longest side spans -127 .. 127. The source format is described at
// the top of data/src/cow.txt.
//
// The file is the vertex count, two counts of 0, then x, y, z + 128 of each point.
//
// usage: make_cow COW.txt OUTPUT.3do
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

constexpr double kPi = 3.14159265358979323846;

double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(Vec a) {
    return std::sqrt(dot(a, a));
}

struct Solid {
    std::string name;
    bool limb = false;
    // Ellipsoid: centre, radii, tilt about z (radians).
    Vec centre, radii;
    double tilt = 0;
    // Limb: two ends with their radii.
    Vec end1, end2;
    double r1 = 0, r2 = 0;

    // Ellipsoid coordinates: the point turned back by the tilt, relative to the centre.
    Vec local(Vec p) const {
        const Vec d = p - centre;
        const double c = std::cos(tilt), s = std::sin(tilt);
        return {c * d.x + s * d.y, -s * d.x + c * d.y, d.z};
    }
    Vec world(Vec l) const {
        const double c = std::cos(tilt), s = std::sin(tilt);
        return centre + Vec{c * l.x - s * l.y, s * l.x + c * l.y, l.z};
    }

    // Strictly inside, with a small margin so that a solid's own surface never counts.
    bool contains(Vec p) const {
        if (!limb) {
            const Vec l = local(p);
            const double q = (l.x / radii.x) * (l.x / radii.x) + (l.y / radii.y) * (l.y / radii.y) +
                             (l.z / radii.z) * (l.z / radii.z);
            return q < 0.97;
        }
        const Vec axis = end2 - end1;
        const double t = dot(p - end1, axis) / dot(axis, axis);
        if (t <= 0.02 || t >= 0.98) return false;
        const Vec foot = end1 + t * axis;
        return norm(p - foot) < 0.97 * (r1 + t * (r2 - r1));
    }

    // Points on the surface about `spacing` apart.
    std::vector<Vec> surface(double spacing) const {
        std::vector<Vec> out;
        if (!limb) {
            const double p = 1.6075;
            const double a = std::pow(radii.x, p), b = std::pow(radii.y, p),
                         c = std::pow(radii.z, p);
            const double area = 4 * kPi * std::pow((a * b + a * c + b * c) / 3, 1 / p);
            const int n = std::max(8, static_cast<int>(area / (spacing * spacing)));
            // A Fibonacci spiral over the unit sphere, stretched to the ellipsoid.
            const double golden = kPi * (3 - std::sqrt(5.0));
            for (int i = 0; i < n; ++i) {
                const double y = 1 - 2 * (i + 0.5) / n;
                const double r = std::sqrt(1 - y * y);
                const double phi = golden * i;
                out.push_back(
                    world({radii.x * r * std::cos(phi), radii.y * y, radii.z * r * std::sin(phi)}));
            }
            return out;
        }
        const Vec axis = end2 - end1;
        const double length = norm(axis);
        const Vec dir = (1 / length) * axis;
        Vec side = cross(dir, Vec{0, 0, 1});
        if (norm(side) < 1e-6) side = cross(dir, Vec{1, 0, 0});
        side = (1 / norm(side)) * side;
        const Vec other = cross(dir, side);
        const int rings = std::max(2, static_cast<int>(std::ceil(length / spacing)) + 1);
        for (int i = 0; i < rings; ++i) {
            const double t = static_cast<double>(i) / (rings - 1);
            const double r = r1 + t * (r2 - r1);
            const int around = std::max(4, static_cast<int>(std::ceil(2 * kPi * r / spacing)));
            for (int j = 0; j < around; ++j) {
                // Alternate rings are turned half a step, so the points do not line up.
                const double a = 2 * kPi * (j + 0.5 * (i % 2)) / around;
                out.push_back(end1 + t * axis + (r * std::cos(a)) * side +
                              (r * std::sin(a)) * other);
            }
        }
        return out;
    }
};

int fail(const std::string& message) {
    std::cerr << "make_cow: " << message << "\n";
    return 1;
}

std::vector<Point> sample(const std::vector<Solid>& solids, double spacing, Vec centre,
                          double scale) {
    std::vector<Point> cloud;
    std::set<Point> seen;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        for (const Vec& p : solids[i].surface(spacing)) {
            bool hidden = false;
            for (std::size_t j = 0; j < solids.size() && !hidden; ++j)
                hidden = j != i && solids[j].contains(p);
            if (hidden) continue;
            const Point q = {static_cast<int>(std::lround((p.x - centre.x) * scale)),
                             static_cast<int>(std::lround(-(p.y - centre.y) * scale)),
                             static_cast<int>(std::lround((p.z - centre.z) * scale))};
            if (seen.insert(q).second) cloud.push_back(q);
        }
    }
    return cloud;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_cow COW.txt OUTPUT.3do");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    std::vector<Solid> solids;
    std::string raw;
    for (int lineNumber = 1; std::getline(in, raw); ++lineNumber) {
        std::istringstream words(raw.substr(0, raw.find(';')));
        std::string kind;
        if (!(words >> kind)) continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        Solid s;
        if (kind == "ellipsoid") {
            if (!(words >> s.name >> s.centre.x >> s.centre.y >> s.centre.z >> s.radii.x >>
                  s.radii.y >> s.radii.z))
                return fail(where + "an ellipsoid needs a name, a centre and three radii");
            double degrees = 0;
            if (words >> degrees) s.tilt = degrees * kPi / 180;
            if (s.radii.x <= 0 || s.radii.y <= 0 || s.radii.z <= 0)
                return fail(where + "the radii of " + s.name + " must be above 0");
        } else if (kind == "limb") {
            s.limb = true;
            if (!(words >> s.name >> s.end1.x >> s.end1.y >> s.end1.z >> s.r1 >> s.end2.x >>
                  s.end2.y >> s.end2.z >> s.r2))
                return fail(where + "a limb needs a name and two ends with their radii");
            if (norm(s.end2 - s.end1) <= 0 || s.r1 <= 0 || s.r2 <= 0)
                return fail(where + s.name + " needs two distinct ends and radii above 0");
        } else {
            return fail(where + "unknown solid '" + kind + "'");
        }
        solids.push_back(s);
    }
    if (solids.empty()) return fail("no solids");

    // The box around every solid's surface, at a fine spacing.
    Vec low{1e9, 1e9, 1e9}, high{-1e9, -1e9, -1e9};
    for (const Solid& s : solids) {
        for (const Vec& p : s.surface(1.0)) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    const Vec centre = 0.5 * (low + high);
    const double longest = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    const double scale = 254.0 / longest;

    const std::vector<Point> cloud =
        densestFittingCloud([&](double spacing) { return sample(solids, spacing, centre, scale); },
                            longest, longest / 8, 40);
    if (cloud.empty()) return fail("even a coarse spacing gives more than 4097 points");

    if (!writeObjectFile(argv[2], cloud)) return fail(std::string("cannot write ") + argv[2]);
    std::cout << "make_cow: " << cloud.size() << " points from " << solids.size() << " solids\n";
    return 0;
}
