// Making a colour transparent: everywhere, or only in the regions that touch the border, with
// a soft band above the tolerance and kept colour fading out next to deleted colour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/pictavo/lib/Operations.h"

namespace pictavo {

namespace {

// 255 keeps a pixel, 0 deletes it.
uint8_t KeepOf(uint32_t pixel, int r, int g, int b, float tolerance, float softness) {
    // A fully transparent pixel counts as deleted, so in mode 1 it can join a border region, and
    // in Feather it becomes a distance source.
    if (Alpha(pixel) == 0) return 0;
    const Rgba c = Straight(pixel);
    // Distance is the largest per-channel difference from the target, scaled to 0..1. For example,
    // straight (200,100,50) against (210,100,40) gives 10/255 ≈ 0.039.
    const float distance = std::max({std::abs(c.r - r), std::abs(c.g - g), std::abs(c.b - b)}) / 255.0f;
    if (distance <= tolerance) return 0;
    // With zero softness the cut is hard. A distance at or past tolerance plus softness keeps the
    // pixel whole.
    if (softness <= 0.0f || distance >= tolerance + softness) return 255;
    // Inside the soft band, keep rises linearly. With tolerance 0.1, softness 0.2 and distance
    // 0.2, keep is 0.1/0.2*255 = 127.5, which rounds to 128.
    return static_cast<uint8_t>(std::lround((distance - tolerance) / softness * 255.0f));
}

// Pixels below 255 that no border-connected path of such pixels reaches are kept whole.
void KeepInterior(std::vector<uint8_t>& keep, uint32_t width, uint32_t height) {
    // reached makes sure each pixel is queued once. queue is read by index rather than popped, so
    // it doubles as the breadth-first frontier.
    std::vector<uint8_t> reached(keep.size(), 0);
    std::vector<uint32_t> queue;
    auto visit = [&](uint32_t i) {
        if (keep[i] < 255 && !reached[i]) {
            reached[i] = 1;
            queue.push_back(i);
        }
    };
    // Seeds every border pixel below 255. Partly kept soft-band pixels connect regions just as
    // deleted ones do. Corners are visited twice, but reached stops them being queued twice.
    for (uint32_t x = 0; x < width; ++x) visit(x), visit((height - 1) * width + x);
    for (uint32_t y = 0; y < height; ++y) visit(y * width), visit(y * width + width - 1);
    // A four-connected flood fill. The queue grows while it is read, so the loop ends only when no
    // new pixel is reached.
    for (size_t next = 0; next < queue.size(); ++next) {
        const uint32_t i = queue[next], x = i % width, y = i / width;
        if (x > 0) visit(i - 1);
        if (x + 1 < width) visit(i + 1);
        if (y > 0) visit(i - width);
        if (y + 1 < height) visit(i + width);
    }
    // Only unreached pixels are reset to 255. Enclosed matching regions come back whole, while
    // border-connected ones keep their computed value.
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!reached[i]) keep[i] = 255;
    }
}

// Kept pixels within `edge` pixels (chamfer distance) of a deleted one fade with the distance.
void Feather(std::vector<uint8_t>& keep, uint32_t width, uint32_t height, int edge) {
    // kFar means that no deleted pixel has been found yet. relax skips such neighbours, so the
    // sentinel never gets a step added to it.
    constexpr uint16_t kFar = 0xFFFF;
    std::vector<uint16_t> distance(keep.size());
    // Only fully deleted pixels (keep 0) are sources. Soft-band pixels start far, like kept ones.
    for (size_t i = 0; i < keep.size(); ++i) distance[i] = keep[i] == 0 ? 0 : kFar;
    // Lowers i's distance to neighbour j's distance plus step. The result is capped at kFar - 1,
    // so a real distance never equals the sentinel.
    auto relax = [&](size_t i, size_t j, uint16_t step) {
        if (distance[j] != kFar)
            distance[i] = std::min<uint16_t>(distance[i],
                                             static_cast<uint16_t>(std::min(kFar - 1, distance[j] + step)));
    };
    // Steps of 3 (straight) and 4 (diagonal): a distance of 3 per pixel.
    for (uint32_t y = 0; y < height; ++y) {
        // Forward pass, top-left to bottom-right. It only reads neighbours already finished in
        // this pass: left, above and the two upper diagonals.
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t{y} * width + x;
            if (x > 0) relax(i, i - 1, 3);
            if (y > 0) {
                relax(i, i - width, 3);
                if (x > 0) relax(i, i - width - 1, 4);
                if (x + 1 < width) relax(i, i - width + 1, 4);
            }
        }
    }
    // The backward pass mirrors the forward one from the bottom-right. After both passes, each
    // pixel holds its chamfer distance to the nearest deleted pixel.
    for (uint32_t y = height; y-- > 0;) {
        for (uint32_t x = width; x-- > 0;) {
            const size_t i = size_t{y} * width + x;
            if (x + 1 < width) relax(i, i + 1, 3);
            if (y + 1 < height) {
                relax(i, i + width, 3);
                if (x + 1 < width) relax(i, i + width + 1, 4);
                if (x > 0) relax(i, i + width - 1, 4);
            }
        }
    }
    // span is edge pixels in chamfer units, so edge 2 gives span 6.
    const float span = 3.0f * static_cast<float>(edge);
    for (size_t i = 0; i < keep.size(); ++i) {
        // Skips deleted pixels, pixels when the image has no deleted pixel at all, and pixels
        // farther than span.
        if (distance[i] == 0 || distance[i] == kFar || distance[i] > span) continue;
        // With edge 2, a pixel beside a deleted one (distance 3) gets 255*3/9 = 85, and one at
        // distance 6 gets 170. The ramp stays below 255 inside span, and min keeps any lower
        // soft-band value.
        keep[i] = static_cast<uint8_t>(std::min<float>(keep[i], 255.0f * distance[i] / (span + 3.0f)));
    }
}

}  // namespace

// Returns a closure over a copy of the settings. Invalid settings are reported when the operation
// runs, as an error string; success is the empty string.
Operation DeleteColor(DeleteColorSettings settings) {
    return [settings](const Surface& s, Progress& progress) -> std::string {
        if (settings.mode < 0 || settings.mode > 1) return "mode must be 0 or 1";
        if (!std::isfinite(settings.tolerance) || !std::isfinite(settings.softness))
            return "tolerance and softness must be finite";
        // Red comes from bits 16–23, green from 8–15 and blue from 0–7. Bits above 23 are ignored.
        const int r = settings.color >> 16 & 0xFF, g = settings.color >> 8 & 0xFF, b = settings.color & 0xFF;
        // Out-of-range tolerance and softness are clamped rather than rejected.
        const float tolerance = std::clamp(settings.tolerance, 0.0f, 1.0f);
        const float softness = std::clamp(settings.softness, 0.0f, 1.0f);
        // One keep value per pixel, row-major, shared by both row passes and the whole-image steps
        // between them.
        std::vector<uint8_t> keep(size_t{s.width} * s.height);
        // The first pass only fills keep and writes nothing to the surface. ForRows is given the
        // progress span 0.0–0.4.
        bool going = ForRows(
            s.height, progress,
            [&](uint32_t first, uint32_t end) {
                for (uint32_t y = first; y < end; ++y) {
                    const uint32_t* row = s.Row(y);
                    for (uint32_t x = 0; x < s.width; ++x)
                        keep[size_t{y} * s.width + x] = KeepOf(row[x], r, g, b, tolerance, softness);
                }
            },
            0.0, 0.4);
        // Cancelling here returns before any pixel is changed.
        if (!going) return "cancelled";
        // These steps need every row of keep at once, so they run between the two ForRows passes
        // and report no progress.
        if (settings.mode == 1) KeepInterior(keep, s.width, s.height);
        // Capping edge at 1000 keeps span at 3000, far below kFar.
        if (settings.edge > 0) Feather(keep, s.width, s.height, std::min(settings.edge, 1000));
        going = ForRows(
            s.height, progress,
            [&](uint32_t first, uint32_t end) {
                for (uint32_t y = first; y < end; ++y) {
                    uint32_t* row = s.Row(y);
                    for (uint32_t x = 0; x < s.width; ++x) {
                        const uint32_t k = keep[size_t{y} * s.width + x];
                        // Fully kept pixels are left exactly as they were.
                        if (k == 255) continue;
                        // Premultiplied: scaling every channel scales the alpha alone in straight terms.
                        const uint32_t p = row[x];
                        // Scales each channel by k/255 with rounding. For example, channel 200
                        // with k 128 gives (25600+127)/255 = 100.
                        auto scaled = [k](uint32_t c) { return (c * k + 127) / 255; };
                        row[x] = scaled(p >> 24) << 24 | scaled(p >> 16 & 0xFF) << 16 |
                                 scaled(p >> 8 & 0xFF) << 8 | scaled(p & 0xFF);
                    }
                }
            },
            0.4, 0.6);
        // On cancellation, rows already written in this pass stay changed.
        return going ? "" : "cancelled";
    };
}

}  // namespace pictavo
