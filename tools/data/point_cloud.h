#pragma once
// What the model tools share: the 3D vector of their sources, and the search for the
// densest sampling of a model that still fits the object file's 4097 points, written
// in the object file format.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace retrace::tools {

constexpr int kMaxObjectPoints = 4097;

struct Vec {
    double x = 0, y = 0, z = 0;
};
inline Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}

using Point = std::array<int, 3>;

// `sample(spacing)` gives the cloud at a spacing; its size falls as the spacing grows.
// Bisects between longest / 2000 and `coarse` for the finest spacing that fits.
// Empty when even `coarse` gives too many points.
template <typename Sample>
std::vector<Point> densestFittingCloud(Sample sample, double longest, double coarse,
                                       int iterations) {
    double fine = longest / 2000;
    if (sample(coarse).size() > static_cast<std::size_t>(kMaxObjectPoints)) return {};
    for (int i = 0; i < iterations; ++i) {
        const double mid = 0.5 * (fine + coarse);
        (sample(mid).size() > static_cast<std::size_t>(kMaxObjectPoints) ? fine : coarse) = mid;
    }
    return sample(coarse);
}

// The object file: the point count (16 bits, low byte first), two unused counts, then
// each point's x, y, z as bytes holding value + 128.
inline bool writeObjectFile(const std::string& path, const std::vector<Point>& cloud) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(cloud.size() & 0xFF),
                                  static_cast<uint8_t>(cloud.size() >> 8),
                                  0,
                                  0,
                                  0,
                                  0};
    for (const Point& p : cloud) {
        for (int v : p) bytes.push_back(static_cast<uint8_t>(std::clamp(v, -128, 127) + 128));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace retrace::tools
