// Builds the sphere mapping's lens table, data/sphrprec.dat: for every position of the
// 128x128 box, the box position whose plasma a viewer sees there through a glass ball
// of radius 64 that hangs over the plasma.
//
// The viewer looks straight down. A ray that meets the ball refracts into the glass,
// crosses it, refracts out through the far side and lands on the plasma's plane.
// Where it lands is the source, held to the box. Positions outside the ball's outline
// see the plane directly and map onto themselves.
//
// The plane lies 2.2 radii below the centre: beyond the ball's focal length (1.5 radii
// for this glass), so the view through it is turned over and drawn together towards
// the rim, as in a crystal ball. A ball resting on the plane would only magnify, and
// the smooth plasma would show through it as a nearly flat colour.
//
// Sources are rounded toward the centre, and no position inside the outline but the
// centre, whose ray passes straight through, may name itself: it would show as
// background. The tool checks that.
//
// Usage: make_sphere_lens OUTPUT [PREVIEW.ppm]
// With a preview path it also writes a picture of a checkerboard seen through the lens.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int kBox = 128;
constexpr long double kRadius = 64;
constexpr long double kCentre = 64;                  // box column and row of the ball's centre
constexpr long double kGlassIndex = 1.5L;            // crown glass
constexpr long double kPlaneDepth = 2.2L * kRadius;  // below the centre

struct Vec {
    long double x, y, z;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(long double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
long double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Refraction of unit direction d at a surface with unit normal n facing against d;
// eta is the index on d's side over the index beyond. A ball gives back on the way
// out the angle it took on the way in, so nothing is reflected whole; rounding at
// the rim can still take k a hair below 0, which is the grazing ray.
Vec refract(Vec d, Vec n, long double eta) {
    const long double cosIn = -dot(n, d);
    const long double k = std::fmax(0, 1 - eta * eta * (1 - cosIn * cosIn));
    return eta * d + (eta * cosIn - std::sqrt(k)) * n;
}

// Where the ray through box position (column, row) lands, relative to the centre;
// false outside the ball's outline.
bool traceRay(int column, int row, long double& landX, long double& landY) {
    const long double dx = column - kCentre, dy = row - kCentre;
    const long double rho2 = dx * dx + dy * dy;
    if (rho2 >= kRadius * kRadius) return false;
    const Vec entry{dx, dy, std::sqrt(kRadius * kRadius - rho2)};
    const Vec down{0, 0, -1};
    const Vec inside = refract(down, (1 / kRadius) * entry, 1 / kGlassIndex);
    const Vec exit = entry + (-2 * dot(entry, inside)) * inside;
    const Vec outside = refract(inside, (-1 / kRadius) * exit, kGlassIndex);
    // A ray that grazes the rim may leave level or rising: it sees the plane far
    // off in its own direction, which the box's edge stands in for.
    const long double reach = outside.z < -1e-6L ? (-kPlaneDepth - exit.z) / outside.z : 1e6L;
    landX = exit.x + reach * outside.x;
    landY = exit.y + reach * outside.y;
    return true;
}

int toBox(long double relative) {
    const long double v = kCentre + std::trunc(relative);
    return static_cast<int>(std::fmin(kBox - 1, std::fmax(0, v)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_sphere_lens OUTPUT [PREVIEW.ppm]\n");
        return 2;
    }
    std::vector<uint8_t> records(2 * kBox * kBox);
    int selfMaps = 0;
    for (int row = 0; row < kBox; ++row) {
        for (int column = 0; column < kBox; ++column) {
            int sourceColumn = column, sourceRow = row;
            long double landX = 0, landY = 0;
            if (traceRay(column, row, landX, landY)) {
                sourceColumn = toBox(landX);
                sourceRow = toBox(landY);
                if (sourceColumn == column && sourceRow == row) ++selfMaps;
            }
            const std::size_t k = static_cast<std::size_t>(row * kBox + column);
            records[2 * k] = static_cast<uint8_t>(sourceColumn);
            records[2 * k + 1] = static_cast<uint8_t>(sourceRow);
        }
    }
    if (selfMaps != 1) {
        std::fprintf(stderr, "make_sphere_lens: %d positions inside the ball name themselves\n",
                     selfMaps);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(records.data()),
              static_cast<std::streamsize>(records.size()));
    if (!out) {
        std::fprintf(stderr, "make_sphere_lens: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        std::ofstream ppm(argv[2], std::ios::binary);
        ppm << "P6\n" << kBox << ' ' << kBox << "\n255\n";
        for (int k = 0; k < kBox * kBox; ++k) {
            const int c = records[2 * k], r = records[2 * k + 1];
            const bool light = ((c / 8) + (r / 8)) % 2 == 0;
            const bool inside = c != k % kBox || r != k / kBox;
            const unsigned char px[3] = {
                static_cast<unsigned char>(light ? 230 : 40),
                static_cast<unsigned char>(light ? 200 : 40),
                static_cast<unsigned char>(inside ? 255 : (light ? 120 : 40))};
            ppm.write(reinterpret_cast<const char*>(px), 3);
        }
    }
    return 0;
}
