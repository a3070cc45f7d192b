// Overlays: a cover or filter bitmap stretched over a rectangle and blended in.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/pictavo/lib/Operations.h"

namespace pictavo {

namespace {

// Blends base b with cover s, both straight values in 0..1. Modes are 1 multiply, 2 screen, 3
// overlay (hard light keyed on the base), 4 soft light, 5 darken, 6 lighten and 7 difference. Any
// other value is normal, where the cover wins. Mode 2 with b 0.5 and s 0.5 gives 0.75.
float BlendChannel(int mode, float b, float s) {
    switch (mode) {
        case 1:
            return b * s;
        case 2:
            return b + s - b * s;
        case 3:
            return b <= 0.5f ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
        case 4: {
            // Darkening half: b 0.5 with s 0 gives 0.25.
            if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
            // Uses the polynomial for dark bases up to 0.25 and the square root above that.
            const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
            return b + (2 * s - 1) * (d - b);
        }
        case 5:
            return std::min(b, s);
        case 6:
            return std::max(b, s);
        case 7:
            return std::fabs(b - s);
        default:
            return s;
    }
}

// Source `cover` pixel (premultiplied) over `base` (premultiplied) with a blend mode and an
// extra opacity; the general compositing formula, so transparent bases come out right.
uint32_t Composite(uint32_t base, uint32_t cover, int mode, float opacity) {
    const Rgba b = Straight(base), c = Straight(cover);
    // Both alphas are in 0..1, and opacity scales only the cover's alpha.
    const float ab = b.a / 255.0f, as = c.a / 255.0f * opacity;
    // A zero effective cover alpha, from opacity 0 or a transparent cover pixel, returns the base
    // untouched.
    if (as <= 0.0f) return base;
    const float ao = as + ab * (1 - as);
    auto channel = [&](int bc, int sc) {
        const float fb = bc / 255.0f, fs = sc / 255.0f;
        // The three terms are the cover where the base is transparent, the blend where both exist,
        // and the base where the cover is transparent. An opaque cover in normal mode gives fs
        // whatever the base. A transparent base gives as * fs, so the mode has no effect there.
        const float premultiplied =
            as * (1 - ab) * fs + as * ab * BlendChannel(mode, fb, fs) + (1 - as) * ab * fb;
        return Clamp255(premultiplied * 255.0f);
    };
    const int a = Clamp255(ao * 255.0f);
    // Colour is clamped to the result alpha so the pixel stays premultiplied.
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(std::min(a, channel(b.r, c.r))) << 16 |
           static_cast<uint32_t>(std::min(a, channel(b.g, c.g))) << 8 |
           static_cast<uint32_t>(std::min(a, channel(b.b, c.b)));
}

struct Placement {
    int x, y, w, h, mode;
};

// Items are separated by ';' and blank ones are skipped. Each item is x,y,w,h with an optional
// mode. "0,0,10,10; 5,5,20,20,3" gives two placements, the first with defaultMode.
bool ParsePlacements(const std::string& text, int defaultMode, std::vector<Placement>* out) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        if (item.find_first_not_of(" \t") == std::string::npos) continue;
        long v[5] = {0, 0, 0, 0, defaultMode};
        int count = 0;
        const char* p = item.c_str();
        while (count < 5) {
            char* next = nullptr;
            // strtol skips leading whitespace. Spaces after a number are skipped below, and
            // anything else but ',' or the end rejects the string.
            v[count] = std::strtol(p, &next, 10);
            if (next == p) return false;
            ++count;
            while (*next == ' ') ++next;
            if (*next == '\0') break;
            if (*next != ',') return false;
            p = next + 1;
        }
        // Fewer than four numbers, a size of 0 or less, a mode outside 0..7, or any value beyond
        // 2^24 in magnitude makes the whole call return false.
        if (count < 4 || v[2] <= 0 || v[3] <= 0 || v[4] < 0 || v[4] > 7 || std::labs(v[0]) > 1 << 24 ||
            std::labs(v[1]) > 1 << 24 || v[2] > 1 << 24 || v[3] > 1 << 24) {
            return false;
        }
        out->push_back(Placement{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                 static_cast<int>(v[3]), static_cast<int>(v[4])});
    }
    // A string of only blank items also returns false.
    return !out->empty();
}

// Blends the stretched cover into the rectangle (clipped to the surface).
std::string Place(const Surface& s, Progress& progress, const PictavoBitmapHandle& cover, const Placement& p,
                  float opacity, double from, double span) {
    const int x0 = std::max(0, p.x), y0 = std::max(0, p.y);
    // Clips to [x0,x1) by [y0,y1). The int64 sums keep x + w from overflowing int.
    const int x1 = static_cast<int>(std::min<int64_t>(s.width, int64_t{p.x} + p.w));
    const int y1 = static_cast<int>(std::min<int64_t>(s.height, int64_t{p.y} + p.h));
    // With no overlap nothing is drawn, and progress jumps to the end of this placement's share.
    if (x0 >= x1 || y0 >= y1) return progress.Continue(from + span) ? "" : "cancelled";
    const bool finished = ForRows(
        static_cast<uint32_t>(y1 - y0), progress,
        [&](uint32_t first, uint32_t end) {
            for (uint32_t row = first; row < end; ++row) {
                const int y = y0 + static_cast<int>(row);
                // Nearest-neighbour stretch: y - p.y in 0..h-1 maps to 0..cover.height-1. A
                // 100-row cover over a rectangle 50 high reads cover row 20 for rectangle row 10.
                const uint32_t cy = static_cast<uint32_t>((int64_t{y - p.y} * cover.height) / p.h);
                const uint32_t* source = cover.pixels + size_t{cy} * cover.width;
                uint32_t* target = s.Row(static_cast<uint32_t>(y));
                for (int x = x0; x < x1; ++x) {
                    // The same mapping horizontally, using cover.width and p.w.
                    const uint32_t cx = static_cast<uint32_t>((int64_t{x - p.x} * cover.width) / p.w);
                    target[x] = Composite(target[x], source[cx], p.mode, opacity);
                }
            }
        },
        from, span);
    return finished ? "" : "cancelled";
}

bool Usable(const PictavoBitmapHandle& cover) {
    // Cover rows are indexed by width, so the pixels must be packed with no row padding.
    return cover.pixels != nullptr && cover.width > 0 && cover.height > 0;
}

}  // namespace

Operation Overlay(const PictavoBitmapHandle& cover, int mode) {
    return [cover, mode](const Surface& s, Progress& progress) -> std::string {
        if (!Usable(cover)) return "no cover pixels";
        if (mode < 0 || mode > 7) return "blend mode must be 0..7";
        // Stretches the cover over the whole surface at full opacity, with progress from 0 to 1.
        return Place(s, progress, cover,
                     Placement{0, 0, static_cast<int>(s.width), static_cast<int>(s.height), mode}, 1.0f, 0.0,
                     1.0);
    };
}

Operation ManyOverlay(const PictavoBitmapHandle& cover, std::string placements, int opacity) {
    return [cover, placements = std::move(placements), opacity](const Surface& s,
                                                                Progress& progress) -> std::string {
        if (!Usable(cover)) return "no cover pixels";
        std::vector<Placement> list;
        if (!ParsePlacements(placements, 0, &list)) return "placements must read \"x,y,w,h[,mode];...\"";
        // Opacity is a percent, mapped to 0..1 and multiplied into the cover's alpha.
        const float alpha = std::clamp(opacity, 0, 100) / 100.0f;
        // Each placement gets an equal share of progress. With 4 placements each gets 0.25, and
        // the third starts at 0.5.
        const double span = 1.0 / static_cast<double>(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // Placements apply in order, so later ones composite over earlier ones. A cancel
            // returns at once and leaves the placements already drawn.
            if (std::string refused =
                    Place(s, progress, cover, list[i], alpha, span * static_cast<double>(i), span);
                !refused.empty()) {
                return refused;
            }
        }
        return "";
    };
}

Operation PhotoFilter(const PictavoBitmapHandle& filter, int density) {
    return [filter, density](const Surface& s, Progress& progress) -> std::string {
        if (!Usable(filter)) return "no filter pixels";
        const float d = std::clamp(density, 0, 100) / 100.0f;
        const bool finished = ForRows(s.height, progress, [&](uint32_t first, uint32_t end) {
            for (uint32_t y = first; y < end; ++y) {
                const uint32_t* source =
                    filter.pixels + size_t{uint64_t{y} * filter.height / s.height} * filter.width;
                uint32_t* row = s.Row(y);
                for (uint32_t x = 0; x < s.width; ++x) {
                    // Fully transparent pixels are skipped.
                    if (Alpha(row[x]) == 0) continue;
                    Rgba c = Straight(row[x]);
                    const Rgba f = Straight(source[uint64_t{x} * filter.width / s.width]);
                    // The weight is density times the filter pixel's own alpha. At 0 the colour is
                    // left as it is; at 1 it is multiplied fully.
                    const float w = d * f.a / 255.0f;
                    const float before =
                        Luma(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
                    // Each channel moves toward c * f / 255. With c.r 200, f.r 128 and w 0.5, the
                    // result is 200 + (100.4 - 200) * 0.5 = 150.2.
                    float r = c.r + (c.r * f.r / 255.0f - c.r) * w;
                    float g = c.g + (c.g * f.g / 255.0f - c.g) * w;
                    float b = c.b + (c.b * f.b / 255.0f - c.b) * w;
                    const float shift = before - Luma(r, g, b);  // luminosity kept
                    // The Luma lost to the tint is added back equally to all three channels, which
                    // are then premultiplied with the pixel's original alpha.
                    row[x] =
                        Premultiplied(Clamp255(r + shift), Clamp255(g + shift), Clamp255(b + shift), c.a);
                }
            }
        });
        return finished ? "" : "cancelled";
    };
}

}  // namespace pictavo
