// Colour adjustments: each pixel on its own, in straight colour, alpha kept.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/pictavo/lib/Operations.h"

namespace pictavo {

namespace {

using Table = std::array<uint8_t, 256>;

// Runs f(Rgba&) on every visible pixel; fully transparent pixels have no colour to change.
template <typename F>
std::string EachPixel(const Surface& s, Progress& progress, F f) {
    // ForRows hands the lambda row ranges [first, end). A false result becomes the error text
    // "cancelled", and an empty string means success.
    const bool finished = ForRows(s.height, progress, [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            uint32_t* row = s.Row(y);
            for (uint32_t x = 0; x < s.width; ++x) {
                if (Alpha(row[x]) == 0) continue;
                // f sees straight, un-premultiplied channels. Its results are clamped to 0..255
                // and premultiplied again with the pixel's own alpha, so f may leave channels out
                // of range.
                Rgba c = Straight(row[x]);
                f(c);
                row[x] = Premultiplied(Clamp255(c.r), Clamp255(c.g), Clamp255(c.b), c.a);
            }
        }
    });
    return finished ? "" : "cancelled";
}

template <typename Make>
Table MakeTable(Make make) {
    Table table{};
    // Entry c is make(c) clamped to 0..255, so a per-channel adjustment costs one lookup per
    // channel per pixel.
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(Clamp255(make(static_cast<float>(c))));
    return table;
}

std::string WithTables(const Surface& s, Progress& progress, const Table& r, const Table& g, const Table& b) {
    return EachPixel(s, progress, [&](Rgba& c) {
        c.r = r[c.r];
        c.g = g[c.g];
        c.b = b[c.b];
    });
}

std::string WithTable(const Surface& s, Progress& progress, const Table& t) {
    return WithTables(s, progress, t, t, t);
}

// Hue 0..360, saturation and lightness 0..1, from and to colour 0..1.
void ToHsl(float r, float g, float b, float& h, float& sat, float& l) {
    // Worked example: (1, 0.5, 0) gives hi 1, lo 0, l 0.5 and d 1. Saturation is d / (hi + lo) =
    // 1, and h is (0.5 - 0) / 1 × 60 = 30°.
    const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
    l = (hi + lo) * 0.5f;
    const float d = hi - lo;
    if (d <= 0.0f) {
        h = 0.0f;
        sat = 0.0f;
        return;
    }
    // Above half lightness, the denominator measures the distance to white (2 - hi - lo) instead
    // of to black (hi + lo).
    sat = l > 0.5f ? d / (2.0f - hi - lo) : d / (hi + lo);
    if (hi == r) {
        // When g < b in the red sector, the raw hue is negative; adding 6 sectors wraps it into
        // 300..360.
        h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    } else if (hi == g) {
        h = (b - r) / d + 2.0f;
    } else {
        h = (r - g) / d + 4.0f;
    }
    h *= 60.0f;
}

// The channels of a colour in hue sector 0..5 (60° each, from red) whose largest channel is hi, its
// smallest lo, and its middle one `up` in a rising sector or `down` in a falling one: every other
// channel lies between the largest and the smallest, so a hue only orders them.
template <typename T>
void PlaceInSector(int sector, T hi, T lo, T up, T down, T& r, T& g, T& b) {
    switch (sector) {
        case 0:
            r = hi, g = up, b = lo;
            break;
        case 1:
            r = down, g = hi, b = lo;
            break;
        case 2:
            r = lo, g = hi, b = up;
            break;
        case 3:
            r = lo, g = down, b = hi;
            break;
        case 4:
            r = up, g = lo, b = hi;
            break;
        default:
            r = hi, g = lo, b = down;
    }
}

// The colour of hue h (0..360) whose largest channel is hi and smallest lo: a hue turn only moves
// the middle one.
void FromHue(float h, float hi, float lo, float& r, float& g, float& b) {
    const float x = h * (1.0f / 60.0f);
    // The clamp keeps an exact h of 360 in sector 5 rather than a nonexistent sector 6.
    const int sector = std::min(5, std::max(0, static_cast<int>(x)));
    const float f = x - static_cast<float>(sector);
    // Across a sector, `up` rises from lo to hi and `down` falls from hi to lo. For h = 30: sector
    // 0, f = 0.5, so g lies halfway between lo and hi.
    PlaceInSector(sector, hi, lo, lo + (hi - lo) * f, hi - (hi - lo) * f, r, g, b);
}

void FromHsl(float h, float sat, float l, float& r, float& g, float& b) {
    if (sat <= 0.0f) {
        r = g = b = l;
        return;
    }
    // q is the largest channel and 2l - q the smallest, since the two average to the lightness l.
    const float q = l < 0.5f ? l * (1.0f + sat) : l + sat - l * sat;
    FromHue(h, q, 2.0f * l - q, r, g, b);
}

// Whole-image hue turns and saturation changes, in integers where the float path spends most of
// its time: a hue turn keeps each pixel's largest and smallest channel and moves only the middle
// one; a saturation change moves every channel away from or towards the lightness by one factor.
// Both give the float path's values but for a rare one-step difference at an exact half.
class HueTurn {
  public:
    // A sector is 60°, held as 1 << 16.
    static constexpr int32_t kSector = 1 << 16;

    explicit HueTurn(int degrees) {
        // Degrees are first brought into 0..359, so -60 becomes 300, which is 5 sectors. Then turn
        // = 300 × 65536 / 60, rounded, which is 327680.
        const int64_t t = static_cast<int64_t>(((degrees % 360) + 360) % 360) * kSector;
        turn = static_cast<int32_t>((t + 30) / 60);
        // reciprocal[0] stays 0 and is never read, because a grey pixel (d == 0) returns before
        // the lookup.
        for (int d = 1; d < 256; ++d) reciprocal[static_cast<size_t>(d)] = ((1 << 24) + d / 2) / d;
    }

    void operator()(Rgba& c) const {
        const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b}), d = hi - lo;
        if (d == 0) return;
        const int32_t inverse = reciprocal[static_cast<size_t>(d)];
        int32_t h;  // ((g - b) / d and the like) << 16: |difference| <= d keeps the product in range
        if (hi == c.r) {
            // inverse is 2^24 / d, so the product is the hue offset in units of 2^24. Shifting
            // right by 8 brings it to sector units of 2^16, the same scale as kSector.
            h = (c.g - c.b) * inverse >> 8;
        } else if (hi == c.g) {
            h = ((c.b - c.r) * inverse >> 8) + 2 * kSector;
        } else {
            h = ((c.r - c.g) * inverse >> 8) + 4 * kSector;
        }
        h += turn;
        // Before the turn, h lies in -1..5 sectors; after adding a turn below 6 sectors it lies
        // below 11. So one wrap in each direction is enough to bring it into 0..6 sectors.
        if (h < 0) h += 6 * kSector;
        if (h >= 6 * kSector) h -= 6 * kSector;
        // m is the fraction of the sector times d, rounded. For example, d = 100 at half a sector
        // (32768) gives m = 50.
        const int m = (d * (h & (kSector - 1)) + kSector / 2) >> 16;
        // h >> 16 is the sector 0..5, and the middle channel is lo + m when rising or hi - m when
        // falling.
        PlaceInSector(h >> 16, hi, lo, lo + m, hi - m, c.r, c.g, c.b);
    }

  private:
    int32_t turn = 0;                       // 0 <= turn < 6 sectors
    std::array<int32_t, 256> reciprocal{};  // 2^24 / d, rounded
};

// Saturation times `scale`, at most full: every channel's distance from the lightness times
// min(scale, 1 / saturation). A reduction uses one factor for every pixel, in 16-bit fixed point.
struct SaturationScale {
    float scale;
    // fixed depends on scale being declared before it. It is min(scale, 1) in units of 1/65536;
    // for example, scale 0.5 gives 32768.
    int32_t fixed = static_cast<int32_t>(std::lround(std::min(scale, 1.0f) * 65536.0f));

    void operator()(Rgba& c) const {
        const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b}), d = hi - lo;
        if (d == 0) return;
        const int sum = hi + lo;  // twice the lightness
        if (scale <= 1.0f) {
            // (sum + (2v - sum) k) / 2, rounded; it stays within [lo, hi].
            const auto toward = [&](int v) { return (sum * 65536 + (2 * v - sum) * fixed + 65536) >> 17; };
            c.r = toward(c.r), c.g = toward(c.g), c.b = toward(c.b);
            return;
        }
        // k is capped where the extreme channel reaches 0 or 255, so the hue is kept. For (200,
        // 100, 0), sum is 200 and d is 200, so k ≤ 1.
        const float k = std::min(scale, static_cast<float>(sum <= 255 ? sum : 510 - sum) / d);
        const auto away = [&](int v) {
            return Clamp255(0.5f * (static_cast<float>(sum) + static_cast<float>(2 * v - sum) * k));
        };
        c.r = away(c.r), c.g = away(c.g), c.b = away(c.b);
    }
};

// How much a colour belongs to a range: 0 all, 1 reds ... 6 magentas (60° apart, full within
// 15° of the centre, none beyond 45°), 7 whites, 8 neutrals, 9 blacks.
float RangeWeight(int range, float h, float sat, float l) {
    if (range == 0) return 1.0f;
    if (range == 7) return std::max(0.0f, (l - 0.5f) * 2.0f);
    if (range == 8) return (1.0f - std::fabs(l - 0.5f) * 2.0f) * (1.0f - sat);
    if (range == 9) return std::max(0.0f, (0.5f - l) * 2.0f);
    // Range 1 is centred at 0°, range 2 at 60°, and so on, and d is the circular distance from
    // that centre. For example, hue 30 in range 1 gives d = 30 and a weight of (45 - 30) / 30 =
    // 0.5.
    float d = std::fabs(h - 60.0f * static_cast<float>(range - 1));
    d = std::min(d, 360.0f - d);
    const float hue = d <= 15.0f ? 1.0f : d >= 45.0f ? 0.0f : (45.0f - d) / 30.0f;
    // The grey fade reaches full weight at a saturation of 0.05.
    return hue * std::min(1.0f, sat * 20.0f);  // greys belong to no hue
}

float Lighten(float c, int lightness) {
    // A negative value scales toward black; a positive one moves toward 255 by that fraction. For
    // c = 100, +50 gives 177.5 and -50 gives 50.
    return lightness < 0 ? c * (1.0f + lightness / 100.0f) : c + (255.0f - c) * lightness / 100.0f;
}

// 0.299 R + 0.587 G + 0.114 B of a straight pixel, rounded.
int GrayOf(const Rgba& c) {
    // Integer weights per thousand, with +500 for rounding: (255, 0, 0) gives (76245 + 500) / 1000
    // = 76.
    return (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
}

// Adds the difference of luminance back, so that a tint keeps each pixel's brightness.
void KeepLuma(Rgba& c, float before) {
    const float after = Luma(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
    // The rounded difference is added equally to every channel. Channels may leave 0..255 here;
    // EachPixel clamps them afterwards.
    const int shift = static_cast<int>(std::lround(before - after));
    c.r += shift;
    c.g += shift;
    c.b += shift;
}

// Fritsch-Carlson monotone cubic through the points, sampled at 0..255.
Table CurveTable(std::vector<std::pair<float, float>> p) {
    const size_t n = p.size();
    // Needs at least two points with distinct x, or the slopes divide by zero or index out of
    // range. Curves ensures both before calling.
    std::vector<float> slope(n - 1), tangent(n);
    for (size_t i = 0; i + 1 < n; ++i)
        slope[i] = (p[i + 1].second - p[i].second) / (p[i + 1].first - p[i].first);
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (size_t i = 1; i + 1 < n; ++i) {
        // A point at a local peak or valley, where the neighbouring slopes differ in sign or one
        // is zero, gets a flat tangent so the curve does not overshoot it.
        tangent[i] = slope[i - 1] * slope[i] <= 0.0f ? 0.0f : (slope[i - 1] + slope[i]) * 0.5f;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (slope[i] == 0.0f) {
            tangent[i] = tangent[i + 1] = 0.0f;
            continue;
        }
        const float a = tangent[i] / slope[i], b = tangent[i + 1] / slope[i];
        const float h = a * a + b * b;
        // When the tangent-to-slope ratios fall outside the circle of radius 3, both are scaled
        // back onto it, which keeps that segment monotone.
        if (h > 9.0f) {
            const float t = 3.0f / std::sqrt(h);
            tangent[i] = t * a * slope[i];
            tangent[i + 1] = t * b * slope[i];
        }
    }
    return MakeTable([&](float x) {
        // Outside the first and last points, the curve stays flat at their y values.
        if (x <= p.front().first) return p.front().second;
        if (x >= p.back().first) return p.back().second;
        size_t i = 0;
        while (x > p[i + 1].first) ++i;
        const float w = p[i + 1].first - p[i].first, t = (x - p[i].first) / w;
        const float t2 = t * t, t3 = t2 * t;
        // The cubic Hermite basis on t in 0..1, with tangents scaled by the segment width w.
        return (2 * t3 - 3 * t2 + 1) * p[i].second + (t3 - 2 * t2 + t) * w * tangent[i] +
               (-2 * t3 + 3 * t2) * p[i + 1].second + (t3 - t2) * w * tangent[i + 1];
    });
}

}  // namespace

Operation BrightContrast(int brightness, int contrast, bool legacy) {
    return [=](const Surface& s, Progress& progress) {
        const float b = static_cast<float>(std::clamp(brightness, -150, 150));
        const float k = static_cast<float>(std::clamp(contrast, -100, 100));
        Table table;
        if (legacy) {
            // Worked example: contrast 50 with brightness 0 takes 255 to 127.5 × 1.5 + 127.5 =
            // 318.75, which the table clamps to 255.
            table = MakeTable([&](float c) { return (c - 127.5f) * (1.0f + k / 100.0f) + 127.5f + b; });
        } else {
            // Brightness as a gamma keeps black and white; contrast steepens around the middle.
            const float gamma = std::pow(2.0f, -b / 100.0f);
            // At contrast +100, dividing by 1 - k / 101 gives a factor of 101 rather than
            // infinity. At -100 the factor is 0, so every value becomes 127.5.
            const float factor = k >= 0 ? 1.0f / (1.0f - k / 101.0f) : 1.0f + k / 100.0f;
            table = MakeTable([&](float c) {
                const float v = 255.0f * std::pow(c / 255.0f, gamma);
                return (v - 127.5f) * factor + 127.5f;
            });
        }
        return WithTable(s, progress, table);
    };
}

Operation Hsl(int degrees, int saturation, int lightness, int range) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        // Ranges 7..9 (whites, neutrals, blacks) are accepted only by SelectiveColor.
        if (range < 0 || range > 6) return "colour range must be 0..6";
        // % keeps the sign, so -420 gives -60; the per-pixel hue is wrapped back into 0..360
        // below.
        const float turn = static_cast<float>(degrees % 360);
        // Saturation is clamped to -100..10000, so scale lies in 0..101.
        const float scale = 1.0f + std::clamp(saturation, -100, 10000) / 100.0f;
        const int light = std::clamp(lightness, -100, 100);
        // Two fast paths cover whole-image changes with no lightness change: a pure hue turn goes
        // to HueTurn, and a pure saturation change goes to SaturationScale. When nothing changes
        // at all, SaturationScale at 1 rewrites each pixel with its own values.
        if (range == 0 && light == 0 && turn != 0.0f && scale == 1.0f)
            return EachPixel(s, progress, HueTurn(degrees));
        if (range == 0 && light == 0 && turn == 0.0f) return EachPixel(s, progress, SaturationScale{scale});
        return EachPixel(s, progress, [&](Rgba& c) {
            constexpr float kUnit = 1.0f / 255.0f;
            float r = c.r * kUnit, g = c.g * kUnit, b = c.b * kUnit, h, sat, l;
            ToHsl(r, g, b, h, sat, l);
            const float w = RangeWeight(range, h, sat, l);
            if (w <= 0.0f) return;
            float nr = r, ng = g, nb = b;
            if (turn != 0.0f || scale != 1.0f) {
                float nh = h + turn;
                // Wraps the turned hue into 0..360, including after negative turns.
                nh -= 360.0f * std::floor(nh / 360.0f);
                FromHsl(nh, std::min(1.0f, sat * scale), l, nr, ng, nb);
            }
            nr = Lighten(nr * 255.0f, light), ng = Lighten(ng * 255.0f, light),
            nb = Lighten(nb * 255.0f, light);
            // Blends the original and adjusted values by the range weight, so colours near the
            // edge of a range change only partly.
            c.r = Clamp255(c.r + (nr - c.r) * w);
            c.g = Clamp255(c.g + (ng - c.g) * w);
            c.b = Clamp255(c.b + (nb - c.b) * w);
        });
    };
}

Operation Gray() {
    return [](const Surface& s, Progress& progress) {
        return EachPixel(s, progress, [](Rgba& c) { c.r = c.g = c.b = GrayOf(c); });
    };
}

Operation Invert() {
    return [](const Surface& s, Progress& progress) {
        return WithTable(s, progress, MakeTable([](float c) { return 255.0f - c; }));
    };
}

Operation AdjustColor(int red, int green, int blue) {
    return [=](const Surface& s, Progress& progress) {
        auto shifted = [](int by) {
            // The shift is clamped to ±255 and the table clamps its results; for example, +100
            // takes 200 to 255.
            return MakeTable([by](float c) { return c + std::clamp(by, -255, 255); });
        };
        return WithTables(s, progress, shifted(red), shifted(green), shifted(blue));
    };
}

Operation Theme(int theme) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        switch (theme) {
            case 1:  // sepia
                return EachPixel(s, progress, [](Rgba& c) {
                    const float r = c.r, g = c.g, b = c.b;
                    c.r = Clamp255(0.393f * r + 0.769f * g + 0.189f * b);
                    c.g = Clamp255(0.349f * r + 0.686f * g + 0.168f * b);
                    c.b = Clamp255(0.272f * r + 0.534f * g + 0.131f * b);
                });
            case 2:  // cool grey
                return EachPixel(s, progress, [](Rgba& c) {
                    const float l = static_cast<float>(GrayOf(c));
                    c.r = Clamp255(l * 0.92f), c.g = Clamp255(l * 0.97f), c.b = Clamp255(l * 1.08f + 6.0f);
                });
            case 3:  // warm
                return EachPixel(s, progress, [](Rgba& c) {
                    c.r = Clamp255(c.r * 1.08f + 12.0f), c.g = Clamp255(c.g * 1.02f + 4.0f),
                    c.b = Clamp255(c.b * 0.86f);
                });
            case 4:  // faded: lifted blacks, softer contrast, less colour
                return EachPixel(s, progress, [](Rgba& c) {
                    const float l = static_cast<float>(GrayOf(c));
                    auto fade = [l](int v) { return Clamp255(36.0f + 0.78f * (l + (v - l) * 0.7f)); };
                    c.r = fade(c.r), c.g = fade(c.g), c.b = fade(c.b);
                });
            case 5:  // high-contrast black and white
                return EachPixel(s, progress, [](Rgba& c) {
                    c.r = c.g = c.b = Clamp255((GrayOf(c) - 127.5f) * 1.6f + 127.5f);
                });
            case 6:  // cyan
                return EachPixel(s, progress, [](Rgba& c) {
                    c.r = Clamp255(c.r * 0.8f), c.g = Clamp255(c.g * 1.04f + 4.0f),
                    c.b = Clamp255(c.b * 1.1f + 10.0f);
                });
            default:
                // An unknown theme reports an error and leaves the pixels untouched.
                return "theme must be 1..6";
        }
    };
}

Operation Posterize(int levels) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (levels < 2 || levels > 255) return "levels must be 2..255";
        const int steps = levels - 1;
        Table table{};
        for (int c = 0; c < 256; ++c) {
            // Worked example with 4 levels (steps 3): c = 100 falls in level (300 + 127) / 255 =
            // 1, which maps back to (255 + 1) / 3 = 85.
            const int level = (c * steps + 127) / 255;
            table[c] = static_cast<uint8_t>((level * 255 + steps / 2) / steps);
        }
        return WithTable(s, progress, table);
    };
}

Operation ChannelMixer(int output, int red, int green, int blue, int constant) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (output < 0 || output > 2) return "output channel must be 0..2";
        return EachPixel(s, progress, [&](Rgba& c) {
            // The weights are percentages and the constant is a percentage of 255. For example,
            // red 100 with the others and the constant at 0 copies R into the output channel.
            const int mixed = Clamp255((c.r * red + c.g * green + c.b * blue + constant * 255) / 100.0f);
            (output == 0 ? c.r : output == 1 ? c.g : c.b) = mixed;
        });
    };
}

Operation Curves(std::vector<int32_t> points, int channel) {
    return [points = std::move(points), channel](const Surface& s, Progress& progress) -> std::string {
        if (channel < 0 || channel > 3) return "channel must be 0..3";
        std::vector<std::pair<float, float>> p;
        // An odd trailing value is ignored, and each x and y is clamped to 0..255.
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            p.emplace_back(static_cast<float>(std::clamp(points[i], 0, 255)),
                           static_cast<float>(std::clamp(points[i + 1], 0, 255)));
        }
        // Points are sorted by x, then by y, so unique keeps the lowest y of any repeated x.
        std::sort(p.begin(), p.end());
        p.erase(std::unique(p.begin(), p.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                p.end());
        if (p.size() < 2) return "curves need two points with different x";
        const Table curve = CurveTable(p);
        const Table same = MakeTable([](float c) { return c; });
        // Channel 0 applies the curve to all three channels, while 1..3 apply it to R, G or B
        // alone; the other channels get the identity table.
        return WithTables(s, progress, channel == 0 || channel == 1 ? curve : same,
                          channel == 0 || channel == 2 ? curve : same,
                          channel == 0 || channel == 3 ? curve : same);
    };
}

Operation ColorBalance(int cyanRed, int magentaGreen, int yellowBlue, int tones, bool keepLuminosity) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (tones < 0 || tones > 2) return "tones must be 0..2";
        // ±100 becomes a shift of ±127.5 channel units.
        const float shift[3] = {std::clamp(cyanRed, -100, 100) * 1.275f,
                                std::clamp(magentaGreen, -100, 100) * 1.275f,
                                std::clamp(yellowBlue, -100, 100) * 1.275f};
        return EachPixel(s, progress, [&](Rgba& c) {
            const float luma =
                Luma(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
            const float l = luma / 255.0f;
            // The tone weights are (1 - l)² for shadows, 4 l (1 - l) for midtones (peaking at 1
            // when l is 0.5), and l² for highlights. For example, l = 0.25 gives 0.5625 for
            // shadows and 0.75 for midtones.
            const float w = tones == 0 ? (1 - l) * (1 - l) : tones == 1 ? 4 * l * (1 - l) : l * l;
            c.r = Clamp255(c.r + shift[0] * w), c.g = Clamp255(c.g + shift[1] * w),
            c.b = Clamp255(c.b + shift[2] * w);
            // KeepLuma compares against the luminance measured before the shift.
            if (keepLuminosity) KeepLuma(c, luma);
        });
    };
}

Operation SelectiveColor(int range, int cyan, int magenta, int yellow, int black, bool absolute) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (range < 0 || range > 9) return "colour range must be 0..9";
        const float ink[3] = {std::clamp(cyan, -100, 100) / 100.0f, std::clamp(magenta, -100, 100) / 100.0f,
                              std::clamp(yellow, -100, 100) / 100.0f};
        const float k = std::clamp(black, -100, 100) / 100.0f;
        return EachPixel(s, progress, [&](Rgba& c) {
            float h, sat, l;
            ToHsl(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, h, sat, l);
            const float w = RangeWeight(range, h, sat, l);
            if (w <= 0.0f) return;
            int* channel[3] = {&c.r, &c.g, &c.b};
            for (int i = 0; i < 3; ++i) {
                const float amount = 1.0f - *channel[i] / 255.0f;  // this channel's ink
                // Relative mode scales the change by the ink already present, so pure white is
                // unaffected; absolute mode adds the change directly. Black adds to every
                // channel's ink, and the range weight scales the change before the ink is clamped
                // to 0..1.
                const float change = absolute ? ink[i] + k : (ink[i] + k) * amount;
                *channel[i] = Clamp255((1.0f - std::clamp(amount + change * w, 0.0f, 1.0f)) * 255.0f);
            }
        });
    };
}

Operation ExposureOffsetGamma(double exposure, double offset, double gamma) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (!std::isfinite(exposure) || !std::isfinite(offset) || !std::isfinite(gamma) || gamma <= 0.0)
            return "exposure, offset and gamma must be finite and gamma > 0";
        // Exposure is clamped to ±20 stops, which keeps the gain finite.
        const float gain = static_cast<float>(std::exp2(std::clamp(exposure, -20.0, 20.0)));
        const float inverse = static_cast<float>(1.0 / gamma);
        return WithTable(s, progress, MakeTable([&](float c) {
                             const float v = c / 255.0f * gain + static_cast<float>(offset);
                             // Values at or below zero map to black, since pow of a negative base
                             // with a fractional exponent would give NaN.
                             return v <= 0.0f ? 0.0f : 255.0f * std::pow(v, inverse);
                         }));
    };
}

Operation VibranceSaturation(int vibrance, int saturation) {
    return [=](const Surface& s, Progress& progress) {
        const float v = std::clamp(vibrance, -100, 100) / 100.0f;
        const float scale = 1.0f + std::clamp(saturation, -100, 100) / 100.0f;
        return EachPixel(s, progress, [&](Rgba& c) {
            const float luma =
                Luma(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
            // This is the max-min spread over 255, not HSL saturation.
            const float sat = (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b})) / 255.0f;
            // Vibrance favours the colours that are still dull.
            const float factor = (1.0f + v * (1.0f - sat)) * scale;
            c.r = Clamp255(luma + (c.r - luma) * factor);
            c.g = Clamp255(luma + (c.g - luma) * factor);
            c.b = Clamp255(luma + (c.b - luma) * factor);
        });
    };
}

Operation ReplaceColor(uint32_t from, uint32_t to, uint32_t tolerance) {
    return [=](const Surface& s, Progress& progress) {
        const int fr = from >> 16 & 0xFF, fg = from >> 8 & 0xFF, fb = from & 0xFF;
        const int tr = to >> 16 & 0xFF, tg = to >> 8 & 0xFF, tb = to & 0xFF;
        // Tolerance is capped at 255. A pixel matches when every channel is within the limit of
        // the source colour.
        const int limit = static_cast<int>(std::min<uint32_t>(tolerance, 255));
        return EachPixel(s, progress, [&](Rgba& c) {
            // Only R, G and B are replaced; EachPixel keeps the pixel's alpha.
            if (std::max({std::abs(c.r - fr), std::abs(c.g - fg), std::abs(c.b - fb)}) <= limit) {
                c.r = tr, c.g = tg, c.b = tb;
            }
        });
    };
}

}  // namespace pictavo
