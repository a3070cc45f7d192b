// Neighbourhood filters on premultiplied values, edges repeated. Each uses one image of scratch.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/pictavo/lib/Operations.h"

namespace pictavo {

namespace {

// Caps the blur sigma. At 200 the kernel reaches radius ceil(3 * 200) = 600, so it has 1201 taps
// and each line buffer holds width + 1200 pixels.
constexpr int kMaxSigma = 200;
// Caps the median window at 201 by 201, which is 40401 samples. That still fits the 16-bit
// histogram counts in MedianRow.
constexpr int kMaxMedianRadius = 100;

// Byte i of a packed pixel, counted from the low byte. Pack puts c[3] in the top byte as alpha, so
// index 3 is alpha.
int Channel(uint32_t p, int i) {
    return static_cast<int>(p >> (i * 8) & 0xFF);
}

// Clamps every channel to 0..255 and each colour channel to at most alpha. A premultiplied pixel
// therefore never ends with colour above its alpha, even when medians or detail push it there.
uint32_t Pack(const int c[4]) {
    const int a = Clamp255(c[3]);
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(std::min(a, Clamp255(c[2]))) << 16 |
           static_cast<uint32_t>(std::min(a, Clamp255(c[1]))) << 8 |
           static_cast<uint32_t>(std::min(a, Clamp255(c[0])));
}

// Gaussian weights to 3 sigma in 16-bit fixed point, summing to 65536.
std::vector<int32_t> Kernel(int sigma) {
    // Example: sigma 2 gives radius 6 and 13 weights, with weight 1 at the centre before
    // normalising.
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> w(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += w[static_cast<size_t>(i + radius)] = std::exp(-0.5 * i * i / (double(sigma) * sigma));
    std::vector<int32_t> kernel(w.size());
    int32_t total = 0;
    // Each weight is rounded on its own, so the total can miss 65536 by a few units.
    for (size_t i = 0; i < w.size(); ++i)
        total += kernel[i] = static_cast<int32_t>(std::lround(w[i] / sum * 65536.0));
    kernel[static_cast<size_t>(radius)] += 65536 - total;  // exact sum: flat areas stay flat
    return kernel;
}

// Blurs `s` into per-row results handed to combine(row, blurred) with the row's original
// pixels still in place; the row may be overwritten then.
template <typename Combine>
std::string Gaussian(const Surface& s, Progress& progress, int sigma, Combine combine) {
    const std::vector<int32_t> kernel = Kernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    const int width = static_cast<int>(s.width), height = static_cast<int>(s.height);
    // Holds the horizontal pass for the whole image. The vertical pass needs rows above and below
    // each output row, so it starts only after this pass has filled every row.
    std::vector<uint32_t> scratch(size_t{s.width} * s.height);
    bool finished = ForRows(
        s.height, progress,
        [&](uint32_t first, uint32_t end) {
            // A padded copy of one row, with radius repeated edge pixels on each side, so taps
            // never index outside it. Each row range gets its own copy.
            std::vector<uint32_t> line(static_cast<size_t>(width + 2 * radius));
            for (uint32_t y = first; y < end; ++y) {
                const uint32_t* row = s.Row(y);
                for (int x = -radius; x < width + radius; ++x)
                    line[static_cast<size_t>(x + radius)] = row[std::clamp(x, 0, width - 1)];
                uint32_t* out = scratch.data() + size_t{y} * s.width;
                for (int x = 0; x < width; ++x) {
                    // 32768 is half of 65536, so the >> 16 below rounds to nearest instead of
                    // truncating. Flat value 10: 32768 + 65536 * 10, shifted, gives 10. The
                    // largest sum, 32768 + 65536 * 255, fits in int32.
                    int32_t acc[4] = {32768, 32768, 32768, 32768};
                    // taps[k] is line[x + k], the source column x + k - radius clamped to the row.
                    const uint32_t* taps = line.data() + x;
                    for (size_t k = 0; k < kernel.size(); ++k) {
                        const uint32_t p = taps[k];
                        const int32_t w = kernel[k];
                        acc[0] += w * static_cast<int32_t>(p & 0xFF);
                        acc[1] += w * static_cast<int32_t>(p >> 8 & 0xFF);
                        acc[2] += w * static_cast<int32_t>(p >> 16 & 0xFF);
                        acc[3] += w * static_cast<int32_t>(p >> 24);
                    }
                    const int c[4] = {acc[0] >> 16, acc[1] >> 16, acc[2] >> 16, acc[3] >> 16};
                    out[x] = Pack(c);
                }
            }
        },
        0.0, 0.5);
    // A cancel in the first pass leaves s untouched, because only scratch has been written.
    if (!finished) return "cancelled";
    finished = ForRows(
        s.height, progress,
        [&](uint32_t first, uint32_t end) {
            // Accumulators for one output row, four per column. They let the vertical pass read
            // scratch a row at a time instead of down columns.
            std::vector<int32_t> acc(size_t{s.width} * 4);
            std::vector<uint32_t> blurred(s.width);
            for (uint32_t y = first; y < end; ++y) {
                std::fill(acc.begin(), acc.end(), 32768);
                for (int k = -radius; k <= radius; ++k) {
                    const int32_t w = kernel[static_cast<size_t>(k + radius)];
                    const uint32_t* src =
                        scratch.data() + size_t(std::clamp(static_cast<int>(y) + k, 0, height - 1)) * s.width;
                    for (int x = 0; x < width; ++x) {
                        const uint32_t p = src[x];
                        int32_t* a = &acc[static_cast<size_t>(x) * 4];
                        a[0] += w * static_cast<int32_t>(p & 0xFF);
                        a[1] += w * static_cast<int32_t>(p >> 8 & 0xFF);
                        a[2] += w * static_cast<int32_t>(p >> 16 & 0xFF);
                        a[3] += w * static_cast<int32_t>(p >> 24);
                    }
                }
                for (int x = 0; x < width; ++x) {
                    const int32_t* a = &acc[static_cast<size_t>(x) * 4];
                    const int c[4] = {a[0] >> 16, a[1] >> 16, a[2] >> 16, a[3] >> 16};
                    blurred[static_cast<size_t>(x)] = Pack(c);
                }
                // combine may overwrite this row of s because the vertical pass reads only
                // scratch. A cancel in this pass leaves the rows already combined changed.
                combine(s.Row(y), blurred.data());
            }
        },
        0.5, 0.5);
    return finished ? "" : "cancelled";
}

// Detail (original minus blurred) applied per channel, alpha kept.
template <typename Detail>
std::string WithDetail(const Surface& s, Progress& progress, int sigma, Detail detail) {
    return Gaussian(s, progress, sigma, [&](uint32_t* row, const uint32_t* blurred) {
        for (uint32_t x = 0; x < s.width; ++x) {
            // Alpha comes from the original pixel. Only channels 0..2 get detail.
            const int a = Alpha(row[x]);
            int c[4] = {0, 0, 0, a};
            // detail gets the original channel, the blurred channel and the original alpha. Pack
            // then limits its result to 0..alpha.
            for (int i = 0; i < 3; ++i) c[i] = detail(Channel(row[x], i), Channel(blurred[x], i), a);
            row[x] = Pack(c);
        }
    });
}

// Median of nine by a fixed network of 19 compare-exchanges (no branches on the data).
int MedianOfNine(int p[9]) {
    // order(i, j) leaves the smaller value at i and the larger at j. p is a pointer, so copying it
    // into the lambda still writes the caller's array.
    auto order = [p](int i, int j) {
        const int low = std::min(p[i], p[j]);
        p[j] = std::max(p[i], p[j]);
        p[i] = low;
    };
    order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7), order(1, 2), order(4, 5);
    order(7, 8), order(0, 3), order(5, 8), order(4, 7), order(3, 6), order(1, 4), order(2, 5), order(4, 7);
    order(4, 2), order(6, 4), order(4, 2);
    return p[4];
}

// Median of a small window by gathering; larger windows keep a sliding histogram per channel.
void MedianRow(const std::vector<uint32_t>& source, uint32_t width, uint32_t height, uint32_t y, int radius,
               int threshold, uint32_t* out, std::vector<uint8_t>& values, std::vector<uint16_t>& histogram) {
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // count is odd, so half is the index of the middle sample. Radius 2 gives window 5, count 25
    // and half 12.
    const int window = 2 * radius + 1, count = window * window, half = count / 2;
    // Clamps coordinates so edge pixels repeat. It reads only source and never out, so pixels
    // already written don't feed their neighbours.
    auto at = [&](int x, int yy) {
        return source[size_t(std::clamp(yy, 0, h - 1)) * width + size_t(std::clamp(x, 0, w - 1))];
    };
    const int cy = static_cast<int>(y);
    // The median is written only when some channel, alpha included, differs from the original by
    // more than threshold. With threshold 10 and a largest difference of 10, the original stays.
    auto write = [&](int x, const int median[4]) {
        const uint32_t original = source[size_t{y} * width + static_cast<size_t>(x)];
        int farthest = 0;
        for (int i = 0; i < 4; ++i) farthest = std::max(farthest, std::abs(Channel(original, i) - median[i]));
        out[x] = farthest > threshold ? Pack(median) : original;
    };
    // Radius 1 runs the fixed network on the 3x3 window, once per channel, with rows and columns
    // clamped as in at.
    if (radius == 1) {
        const uint32_t* rows[3] = {&source[size_t(std::max(cy - 1, 0)) * width], &source[size_t{y} * width],
                                   &source[size_t(std::min(cy + 1, h - 1)) * width]};
        for (int x = 0; x < w; ++x) {
            const int columns[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            int median[4];
            for (int i = 0; i < 4; ++i) {
                int p[9];
                for (int k = 0; k < 9; ++k) p[k] = Channel(rows[k / 3][columns[k % 3]], i);
                median[i] = MedianOfNine(p);
            }
            write(x, median);
        }
        return;
    }
    // Radius 2 or 3 gathers up to 49 samples per channel into values and partially sorts them, so
    // values must hold window * window entries.
    if (radius <= 3) {
        for (int x = 0; x < w; ++x) {
            int median[4];
            for (int i = 0; i < 4; ++i) {
                int n = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx)
                        values[static_cast<size_t>(n++)] =
                            static_cast<uint8_t>(Channel(at(x + dx, cy + dy), i));
                std::nth_element(values.begin(), values.begin() + half, values.begin() + count);
                median[i] = values[static_cast<size_t>(half)];
            }
            write(x, median);
        }
        return;
    }
    // Larger radii keep 256 counts per channel for the window around x and update them as the
    // window moves right one column at a time.
    std::fill(histogram.begin(), histogram.end(), 0);
    // A delta of -1 converts to 65535 in uint16, so adding it wraps modulo 65536 and removes one
    // count.
    auto column = [&](int x, int delta) {
        for (int dy = -radius; dy <= radius; ++dy) {
            const uint32_t p = at(x, cy + dy);
            for (int i = 0; i < 4; ++i)
                histogram[static_cast<size_t>(i * 256 + Channel(p, i))] += static_cast<uint16_t>(delta);
        }
    };
    // Window for x = 0. The columns left of the image clamp to column 0 and are counted several
    // times, just as at would read them.
    for (int dx = -radius; dx <= radius; ++dx) column(dx, 1);
    for (int x = 0; x < w; ++x) {
        if (x > 0) {
            // Drops the column leaving on the left and adds the one entering on the right. Radius
            // 4 at x 10 drops column 5 and adds column 14.
            column(x - radius - 1, -1);
            column(x + radius, 1);
        }
        int median[4];
        for (int i = 0; i < 4; ++i) {
            int seen = 0, v = 0;
            while ((seen += histogram[static_cast<size_t>(i * 256 + v)]) <= half) ++v;
            median[i] = v;
        }
        write(x, median);
    }
}

}  // namespace

Operation GaussBlur(int sigma) {
    return [sigma](const Surface& s, Progress& progress) -> std::string {
        if (sigma < 0) return "sigma must be >= 0";
        // Sigma 0 changes nothing but still reports completion through Continue. Larger sigmas are
        // capped at kMaxSigma.
        if (sigma == 0) return progress.Continue(1.0) ? "" : "cancelled";
        return Gaussian(s, progress, std::min(sigma, kMaxSigma), [&](uint32_t* row, const uint32_t* blurred) {
            std::copy(blurred, blurred + s.width, row);
        });
    };
}

Operation HighPass(int radius, int amount) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (radius < 1) return "radius must be >= 1";
        // amount is a percent clamped to 0..1000, so gain runs from 0 to 10. The radius is used as
        // the blur sigma.
        const float gain = std::clamp(amount, 0, 1000) / 100.0f;
        return WithDetail(s, progress, std::min(radius, kMaxSigma), [gain](int c, int blurred, int a) {
            // Adds the detail to half of alpha, which is mid grey in premultiplied terms. An
            // opaque pixel with no detail gives 127.5, and detail 10 at gain 2 gives 147.5 before
            // clamping.
            return Clamp255(a * 0.5f + (c - blurred) * gain);
        });
    };
}

Operation UnsharpMask(int amount, int radius, int threshold) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (radius < 1) return "radius must be >= 1";
        const float gain = std::clamp(amount, 0, 1000) / 100.0f;
        return WithDetail(s, progress, std::min(radius, kMaxSigma),
                          [gain, threshold](int c, int blurred, int) {
                              const int detail = c - blurred;
                              // Detail smaller in magnitude than threshold leaves the channel as
                              // it is. Threshold 3, c 100, blurred 98 keeps 100. Blurred 95 at
                              // gain 1.5 gives 107.5 before clamping. A threshold of 0 or below
                              // sharpens every channel.
                              return std::abs(detail) < threshold ? c : Clamp255(c + detail * gain);
                          });
    };
}

Operation Median(int64_t radiusThousandths, int64_t threshold) {
    return [=](const Surface& s, Progress& progress) -> std::string {
        if (radiusThousandths < 0) return "radius must be >= 0";
        // Thousandths are truncated to whole pixels: 2500 gives 2 and 999 gives 0. The result is
        // capped at kMaxMedianRadius.
        const int radius = static_cast<int>(std::min<int64_t>(radiusThousandths / 1000, kMaxMedianRadius));
        if (radius == 0) return progress.Continue(1.0) ? "" : "cancelled";
        const int limit = static_cast<int>(std::clamp<int64_t>(threshold, 0, 255));
        // Copies the whole image first, because MedianRow writes rows of s in place while its
        // windows must still read the original neighbours.
        std::vector<uint32_t> source(size_t{s.width} * s.height);
        for (uint32_t y = 0; y < s.height; ++y)
            std::copy(s.Row(y), s.Row(y) + s.width, source.begin() + size_t{y} * s.width);
        const int window = 2 * radius + 1;
        const bool finished = ForRows(s.height, progress, [&](uint32_t first, uint32_t end) {
            // The gathering path needs values only for radius 3 or less, and the histogram path
            // needs its counts only above that. Each row range gets its own buffers.
            std::vector<uint8_t> values(radius <= 3 ? static_cast<size_t>(window * window) : 0);
            std::vector<uint16_t> histogram(radius <= 3 ? 0 : 4 * 256);
            for (uint32_t y = first; y < end; ++y)
                MedianRow(source, s.width, s.height, y, radius, limit, s.Row(y), values, histogram);
        });
        return finished ? "" : "cancelled";
    };
}

}  // namespace pictavo
