// make_samples OUTDIR: writes the sample pictures, all drawn from formulas by the project's own
// GIF encoder, into OUTDIR (created if needed; files are overwritten). Prints nothing on success.
//
//   SUNSET.GIF    320x200, 256 colours   sun setting over the sea behind low hills
//   PLASMA.GIF    320x200, 256 colours   interference plasma, interlaced
//   TUNNEL.GIF    320x200, 256 colours   checkered tunnel; GIF89a, graphic control and comment
//                                        extensions before the image
//   STRIPES.GIF   320x200,  32 colours   rainbow stripes bent by waves
//   JULIA.GIF     320x400, 256 colours   a Julia set, tall
//   AURORA.GIF    300x150,  64 colours   northern lights over snow
//   BALLS.GIF     200x150,  16 colours   three shaded balls, dithered
//   MOIRE.GIF     640x480,   2 colours   two sets of rings
//   CHECKER.GIF   640x350,  16 colours   checkerboard landscape under a dithered sky
//   MANDEL.GIF    640x480, 256 colours   the Mandelbrot set
//   VALLEY.GIF    640x800, 256 colours   mountain ridges above a lake, tall for scrolling
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/lib/gif_encoder.h"

namespace {

using gifenc::Image;
using gifenc::Rgb;

constexpr double Pi = 3.14159265358979323846;

// Ramp needs at least two stops in ascending order of `at`; every ramp here runs from 0 to 1.
struct Stop {
    double at;  // 0 to 1
    Rgb colour;
};

// `count` colours blended along the stops.
std::vector<Rgb> Ramp(std::initializer_list<Stop> stops, int count) {
    // Colour i sits at t = i / (count - 1) and is blended linearly between the stops around t.
    // Example: black at 0 and white at 1 with count 3 give black, grey 128 and white.
    std::vector<Rgb> colours;
    const std::vector<Stop> s(stops);
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? double(i) / (count - 1) : 0.0;
        // k stops on the first segment whose upper stop is at or beyond t, but never past the last
        // pair, so s[k + 1] exists.
        size_t k = 0;
        while (k + 2 < s.size() && t > s[k + 1].at) ++k;
        const double span = s[k + 1].at - s[k].at;
        // Two stops at one position have no span and give the lower colour; the clamp holds f in 0
        // to 1.
        const double f = std::clamp(span > 0 ? (t - s[k].at) / span : 0.0, 0.0, 1.0);
        // The bytes are promoted to int, so b - a may be negative. lround rounds to nearest: 24 to
        // 140 at f = 0.5 gives 82.
        auto mix = [f](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * f)); };
        colours.push_back({mix(s[k].colour.r, s[k + 1].colour.r),
                           mix(s[k].colour.g, s[k + 1].colour.g),
                           mix(s[k].colour.b, s[k + 1].colour.b)});
    }
    return colours;
}

void Append(std::vector<Rgb>& palette, const std::vector<Rgb>& colours) {
    palette.insert(palette.end(), colours.begin(), colours.end());
}

// Ordered dithering: `value` in shades (0 to levels - 1, fractions included) to a whole shade.
int Dither(double value, int x, int y, int levels) {
    static constexpr std::array<int, 16> Bayer{0, 8,  2, 10, 12, 4, 14, 6,
                                               3, 11, 1, 9,  15, 7, 13, 5};
    const double threshold = (Bayer[(y & 3) * 4 + (x & 3)] + 0.5) / 16.0;
    // Thresholds run (entry + 0.5) / 16 over a 4x4 tile. A value of 2.25 reaches 3 only where the
    // threshold is 0.75 or more, which is entries 12 to 15, so 4 of 16 pixels get shade 3 and the
    // rest shade 2.
    return std::clamp(int(std::floor(value + threshold)), 0, levels - 1);
}

// A repeatable pseudo-random number from 0 to 1 for a pixel.
double Hash(int x, int y) {
    // The arithmetic wraps modulo 2^32. Dividing by 2^32 gives 0 up to, but not including, 1.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h ^ (h >> 16)) / 4294967296.0;
}

Image Blank(int width, int height) {
    return Image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
}

void Put(Image& image, int x, int y, int index) {
    image.pixels[size_t(y) * image.width + x] = uint8_t(index);
}

// ---------------------------------------------------------------------------------------------

// Sky 0-119, sun 120-151, hills 152-159, sea 160-255.
constexpr int SunsetHorizon = 128;

// The sun is a disc of radius 34 at (160, 112). Below its centre, bands of period 8 are cut out of
// it, and the cut widens downwards: at y = 124, rows with stripe below 2 are cut. The disc uses
// shades 120-151 from top to bottom. The sky climbs from 0 to about 105 at the horizon, plus up to
// 14 of glow near the sun; y = 64 far from the sun gives 52.
int SunsetSky(int x, int y) {
    const double sunX = 160, sunY = 112, radius = 34;
    const double d = std::hypot(x - sunX, y - sunY);
    const double stripe = std::fmod(y - sunY + 100.0, 8.0);
    const bool cut = y > sunY && stripe < (y - sunY) / 6.0;  // the bands widen downwards
    if (d < radius && !cut)
        return 120 + std::clamp(int((y - (sunY - radius)) / (2 * radius) * 31), 0, 31);
    const double glow = std::max(0.0, 1.0 - d / 140.0) * 14.0;
    return std::clamp(int(double(y) / SunsetHorizon * 105 + glow), 0, 119);
}

// depth runs from 0 at the horizon to 1 at the bottom row. A wavy band about column 160, from
// about 30 to 60 pixels each side, shows the sun's reflection in sun shades. Elsewhere the sea
// runs from about index 165 at the horizon towards 245 at the bottom.
int SunsetSea(int x, int y) {
    const double depth = double(y - SunsetHorizon) / (200 - SunsetHorizon);
    const double wave = std::sin(x * 0.09 + y * y * 0.02) * std::sin(x * 0.023 - y * 0.4);
    const double halfWidth = 30 + depth * 30 + wave * 8;
    if (std::abs(x - 160.0) < halfWidth && std::sin(y * y * 0.05 + x * 0.02) > -0.2) {
        return 120 + std::clamp(int(10 + depth * 21 + wave * 4), 0, 31);  // the sun's path
    }
    return 160 + std::clamp(int(depth * 80 + wave * 10 + 5), 0, 95);
}

Image Sunset() {
    Image image = Blank(320, 200);
    // The ramps hold 120, 32, 8 and 96 colours, appended in order so they land on the ranges named
    // above SunsetHorizon.
    Append(
        image.palette,
        Ramp({{0, {24, 8, 64}}, {0.45, {140, 30, 110}}, {0.75, {240, 90, 60}}, {1, {255, 190, 80}}},
             120));
    Append(image.palette, Ramp({{0, {255, 250, 190}}, {1, {255, 120, 40}}}, 32));
    Append(image.palette, Ramp({{0, {30, 10, 40}}, {1, {70, 25, 70}}}, 8));
    Append(image.palette, Ramp({{0, {120, 60, 110}}, {0.3, {40, 30, 90}}, {1, {5, 10, 40}}}, 96));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const double hill = 10 + 7 * std::sin(x * 0.031 + 0.5) + 4 * std::sin(x * 0.083 + 2);
            int index = y < SunsetHorizon ? SunsetSky(x, y) : SunsetSea(x, y);
            if (y < SunsetHorizon && y >= SunsetHorizon - hill) {
                // The foot of a hill gets index 152, and its crest, hill rows above the horizon,
                // gets 159. Where hill is zero or less, no row qualifies.
                index = 152 + std::clamp(int((SunsetHorizon - y) / hill * 7), 0, 7);
            }
            Put(image, x, y, index);
        }
    }
    return image;
}

Image Plasma() {
    Image image = Blank(320, 200);
    // Three sines a third of a turn apart make a hue cycle that wraps smoothly from index 255 back
    // to 0.
    for (int i = 0; i < 256; ++i) {
        const double a = i * 2 * Pi / 256;
        image.palette.push_back({uint8_t(128 + 127 * std::sin(a)),
                                 uint8_t(128 + 127 * std::sin(a + 2 * Pi / 3)),
                                 uint8_t(128 + 127 * std::sin(a + 4 * Pi / 3))});
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const double v = std::sin(x / 19.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                             std::sin(std::hypot(x - 220.0, y - 80.0) / 9.0);
            // The four sines sum to -4 to 4, so (v + 4) * 64 spans 0 to 512 and the mask runs
            // through the palette twice; v = 0 gives 256, which is index 0.
            Put(image, x, y, int((v + 4) * 32 * 2) & 255);
        }
    }
    return image;
}

// A checkered texture mapped onto the inside of a tube, darker with depth.
Image Tunnel() {
    Image image = Blank(320, 200);
    for (int shade = 0; shade < 128; ++shade) {
        const double light = std::pow(shade / 127.0, 1.4);
        image.palette.push_back({uint8_t(250 * light), uint8_t(170 * light), uint8_t(40 * light)});
    }
    for (int shade = 0; shade < 128; ++shade) {
        const double light = std::pow(shade / 127.0, 1.4);
        image.palette.push_back({uint8_t(40 * light), uint8_t(90 * light), uint8_t(230 * light)});
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const double dx = x - 160.0, dy = (y - 100.0) * 1.2;
            // Stretching dy by 1.2 makes the rings wider than tall. r is held at 1 or more so that
            // depth stays finite at the centre. depth = 2400 / r makes one check ring span r from
            // 50 to 100.
            const double r = std::max(std::hypot(dx, dy), 1.0);
            const double depth = 2400.0 / r;
            const double angle = std::atan2(dy, dx) / Pi * 8 + depth * 0.01;
            const bool check = (int(std::floor(depth / 24)) + int(std::floor(angle + 8))) & 1;
            // Brightness grows with r up to 170 pixels: r = 85 gives shade 63, and the centre is
            // black.
            const int shade = std::clamp(int(127 * std::min(1.0, r / 170.0)), 0, 127);
            Put(image, x, y, (check ? 128 : 0) + shade);
        }
    }
    return image;
}

Image Stripes() {
    Image image = Blank(320, 200);
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * Pi / 32;
        const double light = i & 1 ? 0.7 : 1.0;  // every other stripe darker
        image.palette.push_back({uint8_t(light * (140 + 115 * std::cos(a))),
                                 uint8_t(light * (140 + 115 * std::cos(a - 2 * Pi / 3))),
                                 uint8_t(light * (140 + 115 * std::cos(a + 2 * Pi / 3)))});
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // u slants the stripes with y and bends them with two waves. Each stripe is 7 units
            // wide, and the mask cycles through the 32 colours. At (0, 0), u = 9 sin 1, about
            // 7.57, giving index 1.
            const double u = x + y * 0.6 + 18 * std::sin(y / 17.0) + 9 * std::sin(x / 29.0 + 1);
            Put(image, x, y, int(std::floor(u / 7)) & 31);
        }
    }
    return image;
}

// Smooth escape count; -1 for points that do not escape.
double Escape(std::complex<double> z, std::complex<double> c, int limit) {
    // Iterates until the norm passes 256, that is |z| > 16. Because log2(m) / 2 is log2 |z|, the
    // count changes smoothly from pixel to pixel instead of by whole iterations.
    for (int n = 0; n < limit; ++n) {
        z = z * z + c;
        const double m = std::norm(z);
        if (m > 256) return std::max(0.0, n + 1 - std::log2(std::log2(m) / 2));
        // m != m holds only for NaN; such a point counts as not escaping.
        if (m != m) break;
    }
    return -1;
}

std::vector<Rgb> FractalPalette() {
    // Index 0 is black for points that do not escape. The 255 colours after it begin and end on
    // the same blue, so wrapped counts show no seam.
    std::vector<Rgb> palette{{0, 0, 0}};
    Append(palette, Ramp({{0, {0, 7, 100}},
                          {0.16, {32, 107, 203}},
                          {0.42, {237, 255, 255}},
                          {0.64, {255, 170, 0}},
                          {0.86, {90, 2, 0}},
                          {1, {0, 7, 100}}},
                         255));
    return palette;
}

Image Julia() {
    Image image = Blank(320, 400);
    image.palette = FractalPalette();
    const std::complex<double> c(-0.7269, 0.1889);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Turned a quarter, so that the long axis of the set runs down the picture.
            const std::complex<double> z((y - 200) / 125.0, (x - 160) / 125.0);
            const double mu = Escape(z, c, 400);
            // Escaping points use indexes 1-255, six steps per count, wrapped: mu = 50 gives 300 %
            // 255 = 45, so index 46.
            Put(image, x, y, mu < 0 ? 0 : 1 + int(mu * 6) % 255);
        }
    }
    return image;
}

Image Mandel() {
    Image image = Blank(640, 480);
    image.palette = FractalPalette();
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::complex<double> c(-0.75 + (x - 320) / 190.0, (y - 240) / 190.0);
            const double q = std::norm(c - 0.25);
            // Points in the main cardioid or in the disc of radius 1/4 around -1 never escape, so
            // they skip the 300 iterations.
            const bool inside = q * (q + c.real() - 0.25) < 0.25 * c.imag() * c.imag() ||
                                std::norm(c + 1.0) < 1 / 16.0;  // cardioid or main bulb
            const double mu = inside ? -1 : Escape(0, c, 300);
            Put(image, x, y, mu < 0 ? 0 : 1 + int(mu * 5) % 255);
        }
    }
    return image;
}

}  // namespace

namespace {

// Sky 0-15, aurora 16-47, snow 48-61, stars 62-63.
int AuroraSky(int x, int y) {
    const double centre = 55 + 18 * std::sin(x * 0.025) + 8 * std::sin(x * 0.07 + 1);
    // The curtain's centre line wanders about row 55. It fades over 30 rows above that line and 5
    // below, and rays scales it between 0.1 and 1 column by column.
    const double spread = y < centre ? 30.0 : 5.0;  // a sharp lower hem, fading upwards
    const double rays = 0.55 + 0.45 * std::sin(x * 0.33 + 3 * std::sin(x * 0.045));
    const double glow = std::exp(-std::pow((y - centre) / spread, 2)) * rays;
    // A glow of 0.5 gives 16 + 16 = 32.
    if (glow > 0.07) return 16 + std::clamp(int(glow * 32), 0, 31);
    const double star = Hash(x, y);
    // About 4 sky pixels in 1000 become stars, and the brightest index goes to the top 0.15%. Hash
    // keeps them in place from run to run.
    if (star > 0.996) return star > 0.9985 ? 63 : 62;
    return std::clamp(y / 8, 0, 15);
}

double AuroraGround(int x) {
    return 118 + 6 * std::sin(x * 0.021) + 3 * std::sin(x * 0.09 + 2);
}

bool AuroraTree(int x, int y) {
    for (int tree = 0; tree < 9; ++tree) {
        // Nine trees about 33 pixels apart, each shifted by 0 to 15 pixels and 14 to 30 rows tall
        // by Hash. Each is a triangle widening 0.32 pixel per row on each side, down to 2 rows
        // below the ground at its own x.
        const int at = 14 + tree * 33 + int(Hash(tree, 7) * 16);
        const double height = 14 + Hash(tree, 3) * 16;
        const double top = AuroraGround(at) + 2 - height;
        if (y > top && y < AuroraGround(at) + 2 && std::abs(x - at) < (y - top) * 0.32) return true;
    }
    return false;
}

Image Aurora() {
    Image image = Blank(300, 150);
    // 16 + 32 + 14 + 2 colours fill the 64 indexes named above AuroraSky.
    Append(image.palette, Ramp({{0, {2, 4, 16}}, {1, {12, 30, 60}}}, 16));
    Append(image.palette,
           Ramp({{0, {10, 60, 50}}, {0.6, {60, 220, 120}}, {1, {210, 255, 220}}}, 32));
    Append(image.palette, Ramp({{0, {200, 215, 240}}, {1, {70, 85, 130}}}, 14));
    Append(image.palette, {{150, 150, 170}, {255, 255, 240}});
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 300; ++x) {
            const double ground = AuroraGround(x);
            // Snow steps one shade every 3 rows below the ground, dithered over 14 shades.
            int index = y < ground ? AuroraSky(x, y) : 48 + Dither((y - ground) / 3.0, x, y, 14);
            if (AuroraTree(x, y)) index = 0;
            Put(image, x, y, index);
        }
    }
    return image;
}

struct Ball {
    double x, y, radius;
    int base;  // first of four shades, darkest first
};

// Lit from the upper left, with a highlight; -1 outside the ball.
int BallShade(const Ball& ball, int x, int y) {
    // nx and ny are the offset in radii. Inside the disc, nz completes the unit normal of the
    // ball's front half.
    const double nx = (x - ball.x) / ball.radius, ny = (y - ball.y) / ball.radius;
    const double nn = nx * nx + ny * ny;
    if (nn >= 1) return -1;
    const double nz = std::sqrt(1 - nn);
    const double lx = -0.5, ly = -0.6, lz = 0.62;
    const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // 2 * diffuse * nz - lz is the z part of the light reflected about the normal; the power 24
    // shrinks the highlight to a small spot.
    const double highlight = std::pow(std::max(0.0, 2 * diffuse * nz - lz), 24);
    // At the centre, diffuse 0.62 gives (0.12 + 0.496) * 3.2, about 1.97, which every threshold
    // lifts to shade 2.
    return ball.base + Dither((0.12 + 0.8 * diffuse + highlight) * 3.2, x, y, 4);
}

Image Balls() {
    Image image = Blank(200, 150);
    // 0 is black for shadows and 1-3 are greys for wall and floor. Then come red 4-7, green 8-11
    // and blue 12-15.
    image.palette = {{0, 0, 0},     {50, 50, 70},  {95, 95, 120},  {150, 150, 175},
                     {90, 10, 10},  {170, 30, 25}, {235, 70, 50},  {255, 200, 180},
                     {10, 70, 20},  {30, 150, 50}, {80, 215, 90},  {210, 255, 200},
                     {15, 20, 100}, {40, 60, 190}, {90, 130, 245}, {215, 230, 255}};
    // The green ball is last, so it is drawn over the others where they overlap.
    const std::array<Ball, 3> balls{{{60, 78, 30, 4}, {140, 70, 26, 12}, {102, 105, 34, 8}}};
    constexpr int FloorTop = 90;
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The wall dithers between greys 1 and 2, and the floor between 1 and 3, brightening
            // downwards.
            int index = y < FloorTop ? 1 + Dither(y / 90.0 * 1.2, x, y, 2)
                                     : 1 + Dither((y - FloorTop) / 60.0 * 2.4, x, y, 3);
            for (const Ball& b : balls) {
                // Each shadow is an ellipse 1.1 radii wide and 7 rows tall, 8 pixels right of the
                // ball and 4 rows above its lowest point. Shadows are drawn before any ball, so no
                // shadow falls on a ball.
                const double sx = (x - b.x - 8) / (b.radius * 1.1),
                             sy = (y - b.y - b.radius + 4) / 7.0;
                if (y >= FloorTop && sx * sx + sy * sy < 1) index = 0;  // shadow on the floor
            }
            for (const Ball& b : balls) {
                const int shade = BallShade(b, x, y);
                if (shade >= 0) index = shade;
            }
            Put(image, x, y, index);
        }
    }
    return image;
}

Image Moire() {
    Image image = Blank(640, 480);
    image.palette = {{20, 24, 60}, {250, 240, 210}};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const double a = std::hypot(x - 250.0, y - 200.0), b = std::hypot(x - 400.0, y - 290.0);
            // Rings 7 pixels wide around two centres; crossing a ring of either set flips the
            // colour.
            Put(image, x, y, (int(a / 7) + int(b / 7)) & 1);
        }
    }
    return image;
}

// Sky 0-5, haze 6, sun 7, red checks 8-11 and white checks 12-15, each from near to far.
Image Checker() {
    Image image = Blank(640, 350);
    Append(image.palette, Ramp({{0, {10, 20, 90}}, {1, {150, 190, 240}}}, 6));
    Append(image.palette, {{250, 210, 170}, {255, 250, 200}});
    Append(image.palette, Ramp({{0, {190, 20, 30}}, {1, {235, 180, 160}}}, 4));
    Append(image.palette, Ramp({{0, {245, 245, 245}}, {1, {245, 215, 185}}}, 4));
    constexpr int Horizon = 140;
    for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 640; ++x) {
            int index = 0;
            if (y < Horizon) {
                // The 14 rows above the horizon dither from sky 5 into haze 6; above them, shades
                // 0-5 spread from the top.
                index = y > Horizon - 14 ? 5 + Dither((y - Horizon + 14) / 14.0, x, y, 2)
                                         : Dither(y / double(Horizon - 14) * 5, x, y, 6);
                if (std::hypot(x - 470.0, y - 100.0) < 26) index = 7;
            } else {
                // The first row below the horizon gives z = 24000 and the bottom row 24000 / 210,
                // about 114. wx grows with z, so the 60-unit checks shrink towards the horizon.
                const double z = 24000.0 / (y - Horizon + 1);
                const double wx = (x - 320) * z / 400;
                const bool red = (int(std::floor(wx / 60)) + int(std::floor(z / 60))) & 1;
                // Fog is 0 up to z = 150 and 1 from z = 1650; dithering picks one of each colour's
                // four shades.
                const double fog = std::clamp((z - 150) / 1500, 0.0, 1.0);
                index = (red ? 8 : 12) + Dither(fog * 3, x, y, 4);
            }
            Put(image, x, y, index);
        }
    }
    return image;
}

// Sky 0-62, moon 63, six ridges of 24 shades from 64, lake 208-255.
constexpr int ValleyShore = 600;

double Ridge(int layer, int x) {
    const double phase = layer * 1.7;
    const double shape = 0.5 * std::sin(x * 0.006 + phase) + 0.3 * std::sin(x * 0.017 + 2 * phase) +
                         0.2 * std::sin(x * 0.045 + 3 * phase);
    // shape runs from -1 to 1, so layer 0's crest lies between rows 220 and 280 and layer 5's
    // between 455 and 555.
    return 280 + layer * 55 - (60 + layer * 8) * (0.5 + 0.5 * shape);
}

int ValleyScene(int x, int y) {
    // The nearest ridge is tested first so that it hides those behind it. The index climbs one
    // shade every 9 rows below a crest.
    for (int layer = 5; layer >= 0; --layer) {
        const double top = Ridge(layer, x);
        if (y >= top) return 64 + layer * 24 + std::clamp(int((y - top) / 9), 0, 23);
    }
    // The moon and sky show only where no ridge covers the pixel.
    if (std::hypot(x - 470.0, y - 150.0) < 24) return 63;
    return std::clamp(int(std::pow(y / 420.0, 0.8) * 62), 0, 62);
}

Image Valley() {
    Image image = Blank(640, 800);
    Append(image.palette,
           Ramp({{0, {20, 40, 110}}, {0.7, {150, 170, 220}}, {1, {250, 215, 170}}}, 63));
    image.palette.push_back({250, 248, 225});
    for (int layer = 0; layer < 6; ++layer) {
        // near is 0 for the farthest ridge and 1 for the nearest, blending from pale blue-grey to
        // dark green.
        const double near = layer / 5.0;
        auto fade = [near](int far, int close) { return uint8_t(far + (close - far) * near); };
        const Rgb top{fade(170, 40), fade(160, 90), fade(210, 50)};
        const Rgb bottom{fade(120, 10), fade(120, 35), fade(170, 25)};
        Append(image.palette, Ramp({{0, top}, {1, bottom}}, 24));
    }
    Append(image.palette, Ramp({{0, {60, 90, 130}}, {1, {10, 20, 45}}}, 48));
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 640; ++x) {
            int index = ValleyScene(x, std::min(y, ValleyShore));
            if (y > ValleyShore) {
                const double depth = double(y - ValleyShore) / (800 - ValleyShore);
                const int wobble = int(3 * std::sin(y * 0.35 + x * 0.01));
                // Row 600 + d mirrors row 600 - d, shifted by up to 3 pixels; y = 700 reflects row
                // 500.
                index = ValleyScene(std::clamp(x + wobble, 0, 639), 2 * ValleyShore - y);
                // Ripples spread out towards the viewer, as the water surface does.
                const double phase = 9 * std::sqrt(y - ValleyShore) + std::sin(x * 0.02) * 1.5;
                // The threshold falls from 0.8 at the shore to 0.2 at the bottom, so ripple bands
                // widen towards the viewer.
                if (std::sin(phase) > 0.8 - depth * 0.6) {
                    index = 208 + std::clamp(int(depth * 47), 0, 47);  // ripples
                }
            }
            Put(image, x, y, index);
        }
    }
    return image;
}

gifenc::Options Interlaced() {
    gifenc::Options options;
    options.interlaced = true;
    return options;
}

gifenc::Options WithExtensions() {
    gifenc::Options options;
    options.gif89a = true;
    options.extensions = {gifenc::GraphicControlExtension(0),
                          gifenc::CommentExtension("KAVELO sample picture: a checkered tunnel")};
    return options;
}

struct Sample {
    const char* name;
    Image (*draw)();
    gifenc::Options options;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTDIR\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    // The error_code form reports failure instead of throwing; an existing directory is no error.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "make_samples: cannot create %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    const std::array<Sample, 11> samples{{
        {"SUNSET.GIF", Sunset, {}},
        {"PLASMA.GIF", Plasma, Interlaced()},
        {"TUNNEL.GIF", Tunnel, WithExtensions()},
        {"STRIPES.GIF", Stripes, {}},
        {"JULIA.GIF", Julia, {}},
        {"AURORA.GIF", Aurora, {}},
        {"BALLS.GIF", Balls, {}},
        {"MOIRE.GIF", Moire, {}},
        {"CHECKER.GIF", Checker, {}},
        {"MANDEL.GIF", Mandel, {}},
        {"VALLEY.GIF", Valley, {}},
    }};
    for (const Sample& sample : samples) {
        const std::string path = (directory / sample.name).string();
        // The first failure ends the run with status 1, and files already written stay.
        if (!gifenc::EncodeToFile(path, sample.draw(), sample.options)) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
