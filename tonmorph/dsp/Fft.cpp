#include "tonmorph/dsp/Fft.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>

#include "tonmorph/dsp/WideVectors.h"

namespace kelvane::dsp {

namespace {

constexpr int kMaxLog2 = 30;  // the largest power of two an int32 holds

// Twiddles of the butterfly stage that combines halves of h points: cos(πj/h) for j < h, then
// sin(πj/h), then -sin(πj/h). The same table serves every transform size, and the one of h = n/2 also holds
// the twiddles that split a real transform of n points. Tables are made once and kept for the process:
// transforms on any thread read them without a lock.
std::atomic<const float*> gStages[kMaxLog2 + 1];
// Bit-reversal permutation of each size, as swaps (see EnsureReversal).
std::atomic<const int32_t*> gReversals[kMaxLog2 + 1];
std::mutex gTablesLock;

bool IsPowerOfTwo(int32_t n) {
    return n > 0 && (n & (n - 1)) == 0;
}

int Log2(int32_t n) {
    return std::countr_zero(static_cast<uint32_t>(n));
}

// Stages 0 .. count - 1 (h = 1 .. 2^(count-1)). Each is published only after the ones below it, so
// the presence of a stage implies all lower ones.
bool EnsureStages(int count) {
    if (count <= 0 || gStages[count - 1].load(std::memory_order_acquire) != nullptr) return true;
    std::lock_guard<std::mutex> guard(gTablesLock);
    for (int s = 0; s < count; ++s) {
        if (gStages[s].load(std::memory_order_relaxed) != nullptr) continue;
        const int64_t h = int64_t{1} << s;
        auto* table = new (std::nothrow) float[static_cast<size_t>(3 * h)];
        if (table == nullptr) return false;
        for (int64_t j = 0; j < h; ++j) {
            // Exact values at the quarter turn keep the real split's middle bin exact.
            const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
            table[j] = 2 * j == h ? 0.0f : static_cast<float>(std::cos(angle));
            table[h + j] = 2 * j == h ? 1.0f : static_cast<float>(std::sin(angle));
            table[2 * h + j] = -table[h + j];
        }
        gStages[s].store(table, std::memory_order_release);
    }
    return true;
}

// The bit-reversal permutation of 2^lg points as its swaps: entry 0 holds their count, then the pairs
// (i, j), i < j. Walking the pairs needs no test per index, whose outcome no predictor can guess.
const int32_t* EnsureReversal(int lg) {
    if (const int32_t* r = gReversals[lg].load(std::memory_order_acquire)) return r;
    std::lock_guard<std::mutex> guard(gTablesLock);
    if (const int32_t* r = gReversals[lg].load(std::memory_order_relaxed)) return r;
    const int64_t n = int64_t{1} << lg;
    auto reversed = std::unique_ptr<int32_t[]>(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
    if (reversed == nullptr) return nullptr;
    reversed[0] = 0;
    int64_t swaps = 0;
    for (int64_t i = 1; i < n; ++i) {
        reversed[i] = (reversed[i >> 1] >> 1) | ((i & 1) != 0 ? static_cast<int32_t>(n >> 1) : 0);
        if (i < reversed[i]) ++swaps;
    }
    auto* table = new (std::nothrow) int32_t[static_cast<size_t>(1 + 2 * swaps)];
    if (table == nullptr) return nullptr;
    table[0] = static_cast<int32_t>(swaps);
    int32_t* pair = table + 1;
    for (int64_t i = 0; i < n; ++i) {
        if (i >= reversed[i]) continue;
        *pair++ = static_cast<int32_t>(i);
        *pair++ = reversed[i];
    }
    gReversals[lg].store(table, std::memory_order_release);
    return table;
}

// Tables for complex transforms of 2^lg points (when `real`, for real ones: a complex transform of half
// the size plus the split twiddles). Null when memory ran out.
const int32_t* TablesFor(int lg, bool real) {
    const int complexLg = real ? lg - 1 : lg;
    const int32_t* reversal = EnsureReversal(complexLg);
    if (reversal == nullptr || !EnsureStages(lg)) return nullptr;
    return reversal;
}

// One array after the other: each alone stays in the nearest cache where both together may not.
void Permute(float* re, float* im, const int32_t* reversal) {
    for (float* p : {re, im}) {
        const int32_t* pair = reversal + 1;
        for (int32_t k = 0; k < reversal[0]; ++k, pair += 2) std::swap(p[pair[0]], p[pair[1]]);
    }
}

// One run of h butterflies: (a, b) becomes (a + w·b, a - w·b) with w = c + i·ws (ws is -sin forward,
// +sin inverse). The halves never overlap, which lets the loop run on vectors.
TONMORPH_WIDE_VECTORS void ButterflyRun(float* __restrict ar, float* __restrict ai, float* __restrict br,
                                        float* __restrict bi, const float* __restrict c,
                                        const float* __restrict ws, int32_t h) {
    for (int32_t j = 0; j < h; ++j) {
        const float xr = br[j];
        const float xi = bi[j];
        const float tr = xr * c[j] - xi * ws[j];
        const float ti = xi * c[j] + xr * ws[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

// Two stages in one pass over 4h points (quarters a, b, c, d): the stage of h butterflies on (a, b)
// and (c, d), then the stage of 2h on (a, c) and (b, d), the same arithmetic as the two stages one
// after the other, with half the trips through memory. w1 is the first stage's table (cos, then the
// sine column with its sign for the direction), w2 the second's.
TONMORPH_WIDE_VECTORS void ButterflyPairRun(float* __restrict ar, float* __restrict ai, float* __restrict br,
                                            float* __restrict bi, float* __restrict cr, float* __restrict ci,
                                            float* __restrict dr, float* __restrict di,
                                            const float* __restrict c1, const float* __restrict s1,
                                            const float* __restrict c2, const float* __restrict s2,
                                            int32_t h) {
    for (int32_t j = 0; j < h; ++j) {
        // First stage.
        float tr = br[j] * c1[j] - bi[j] * s1[j];
        float ti = bi[j] * c1[j] + br[j] * s1[j];
        const float a1r = ar[j] + tr, a1i = ai[j] + ti;
        const float b1r = ar[j] - tr, b1i = ai[j] - ti;
        tr = dr[j] * c1[j] - di[j] * s1[j];
        ti = di[j] * c1[j] + dr[j] * s1[j];
        const float c1r = cr[j] + tr, c1i = ci[j] + ti;
        const float d1r = cr[j] - tr, d1i = ci[j] - ti;
        // Second stage: (a, c) with twiddle j, (b, d) with twiddle j + h.
        tr = c1r * c2[j] - c1i * s2[j];
        ti = c1i * c2[j] + c1r * s2[j];
        ar[j] = a1r + tr;
        ai[j] = a1i + ti;
        cr[j] = a1r - tr;
        ci[j] = a1i - ti;
        tr = d1r * c2[j + h] - d1i * s2[j + h];
        ti = d1i * c2[j + h] + d1r * s2[j + h];
        br[j] = b1r + tr;
        bi[j] = b1i + ti;
        dr[j] = b1r - tr;
        di[j] = b1i - ti;
    }
}

// The butterflies of a complex transform of 2^lg points whose input is already permuted; unscaled.
// Each stage walks its halves and its twiddle table in memory order, so the inner loop vectorises.
template <bool kForward>
void Butterflies(float* re, float* im, int lg) {
    const int32_t n = int32_t{1} << lg;
    if (n >= 2) {
        for (int32_t i = 0; i < n; i += 2) {
            const float tr = re[i + 1];
            const float ti = im[i + 1];
            re[i + 1] = re[i] - tr;
            im[i + 1] = im[i] - ti;
            re[i] += tr;
            im[i] += ti;
        }
    }
    if (n >= 4) {
        // Twiddles 1 and ∓i.
        for (int32_t i = 0; i < n; i += 4) {
            float tr = re[i + 2];
            float ti = im[i + 2];
            re[i + 2] = re[i] - tr;
            im[i + 2] = im[i] - ti;
            re[i] += tr;
            im[i] += ti;
            tr = kForward ? im[i + 3] : -im[i + 3];
            ti = kForward ? -re[i + 3] : re[i + 3];
            re[i + 3] = re[i + 1] - tr;
            im[i + 3] = im[i + 1] - ti;
            re[i + 1] += tr;
            im[i + 1] += ti;
        }
    }
    int s = 2;
    for (; s + 1 < lg; s += 2) {
        const int32_t h = int32_t{1} << s;
        const float* c1 = gStages[s].load(std::memory_order_relaxed);
        const float* c2 = gStages[s + 1].load(std::memory_order_relaxed);
        const float* s1 = kForward ? c1 + 2 * h : c1 + h;
        const float* s2 = kForward ? c2 + 4 * h : c2 + 2 * h;
        for (int32_t base = 0; base < n; base += 4 * h) {
            float* r = re + base;
            float* i = im + base;
            ButterflyPairRun(r, i, r + h, i + h, r + 2 * h, i + 2 * h, r + 3 * h, i + 3 * h, c1, s1, c2, s2,
                             h);
        }
    }
    if (s < lg) {
        const int32_t h = int32_t{1} << s;
        const float* c = gStages[s].load(std::memory_order_relaxed);
        for (int32_t base = 0; base < n; base += 2 * h) {
            float* ar = re + base;
            float* ai = im + base;
            ButterflyRun(ar, ai, ar + h, ai + h, c, kForward ? c + 2 * h : c + h, h);
        }
    }
}

void Scale(float* p, int32_t n, float by) {
    for (int32_t i = 0; i < n; ++i) p[i] *= by;
}

// Forward real transform: the n samples become n/2 complex ones (even samples real, odd imaginary),
// are transformed, and the two interleaved spectra are separated: X[k] = E[k] + W^k·O[k].
void RealForward(float* re, float* im, int lg, const int32_t* reversal) {
    const int32_t m = int32_t{1} << (lg - 1);
    for (int32_t k = 0; k < m; ++k) {
        im[k] = re[2 * k + 1];
        re[k] = re[2 * k];
    }
    Permute(re, im, reversal);
    Butterflies<true>(re, im, lg - 1);

    const float* c = gStages[lg - 1].load(std::memory_order_relaxed);
    const float* s = c + m;
    const float z0r = re[0];
    const float z0i = im[0];
    re[0] = z0r + z0i;
    im[0] = 0.0f;
    re[m] = z0r - z0i;
    im[m] = 0.0f;
    for (int32_t k = 1; 2 * k <= m; ++k) {
        const float ar = re[k], ai = im[k], br = re[m - k], bi = im[m - k];
        const float er = 0.5f * (ar + br);
        const float ei = 0.5f * (ai - bi);
        const float orr = 0.5f * (ai + bi);
        const float oi = 0.5f * (br - ar);
        const float tr = c[k] * orr + s[k] * oi;
        const float ti = c[k] * oi - s[k] * orr;
        re[m - k] = er - tr;
        im[m - k] = ti - ei;
        re[k] = er + tr;
        im[k] = ei + ti;
    }
}

// Inverse of RealForward: the spectra of the even and odd samples are put back together into n/2
// complex bins, transformed back, and interleaved into n samples.
void RealInverse(float* re, float* im, int lg, const int32_t* reversal) {
    const int32_t m = int32_t{1} << (lg - 1);
    const float* c = gStages[lg - 1].load(std::memory_order_relaxed);
    const float* s = c + m;
    const float x0 = re[0];
    const float xm = re[m];
    re[0] = 0.5f * (x0 + xm);
    im[0] = 0.5f * (x0 - xm);
    for (int32_t k = 1; 2 * k <= m; ++k) {
        const float ar = re[k], ai = im[k], br = re[m - k], bi = im[m - k];
        const float er = 0.5f * (ar + br);
        const float ei = 0.5f * (ai - bi);
        const float dr = 0.5f * (ar - br);
        const float di = 0.5f * (ai + bi);
        const float orr = dr * c[k] - di * s[k];
        const float oi = di * c[k] + dr * s[k];
        re[m - k] = er + oi;
        im[m - k] = orr - ei;
        re[k] = er - oi;
        im[k] = ei + orr;
    }
    Permute(re, im, reversal);
    Butterflies<false>(re, im, lg - 1);
    const float scale = 1.0f / static_cast<float>(m);
    for (int32_t k = m - 1; k >= 0; --k) {
        const float zr = re[k];
        const float zi = im[k];
        re[2 * k] = zr * scale;
        re[2 * k + 1] = zi * scale;
    }
}

}  // namespace

bool PrepareFft(int32_t n) {
    if (!IsPowerOfTwo(n)) return false;
    const int lg = Log2(n);
    return TablesFor(lg, false) != nullptr && (lg == 0 || TablesFor(lg, true) != nullptr);
}

bool Fft(float* re, float* im, int32_t n, int16_t direction) {
    if (re == nullptr || im == nullptr || !IsPowerOfTwo(n)) return false;
    if (direction != kFftForward && direction != kFftInverse) return false;
    const int lg = Log2(n);
    const int32_t* reversal = TablesFor(lg, false);
    if (reversal == nullptr) return false;

    Permute(re, im, reversal);
    if (direction == kFftForward) {
        Butterflies<true>(re, im, lg);
    } else {
        Butterflies<false>(re, im, lg);
        // 1/n is a power of two: multiplying is exact where dividing would be.
        const float scale = 1.0f / static_cast<float>(n);
        Scale(re, n, scale);
        Scale(im, n, scale);
    }
    return true;
}

bool FftReal(float* re, float* im, int32_t n, int16_t direction) {
    if (re == nullptr || im == nullptr || n < 2 || !IsPowerOfTwo(n)) return false;
    if (direction != kFftForward && direction != kFftInverse) return false;
    const int lg = Log2(n);
    const int32_t* reversal = TablesFor(lg, true);
    if (reversal == nullptr) return false;
    if (direction == kFftForward) {
        RealForward(re, im, lg, reversal);
    } else {
        RealInverse(re, im, lg, reversal);
    }
    return true;
}

void FftShift(float* data, int64_t n) {
    if (data == nullptr || n < 2) return;
    const int64_t half = n / 2;
    if (n % 2 == 0) {
        for (int64_t i = 0; i < half; ++i) std::swap(data[i], data[i + half]);
        return;
    }
    // For odd n, n/2 and n are coprime: one cycle of steps by n/2 visits every index. The final extra
    // step swaps two equal values and changes nothing.
    float carry = data[0];
    int64_t p = 0;
    for (int64_t step = 0; step < n + 1; ++step) {
        p = (p + half) % n;
        std::swap(carry, data[p]);
    }
}

}  // namespace kelvane::dsp
