#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tonmorph/dsp/Convolver.h"
#include "tonmorph/dsp/Fft.h"
#include "tonmorph/dsp/OverlapAdd.h"
#include "tonmorph/dsp/tests/LiteralFft.h"
#include "tonmorph/node/AudioBus.h"
#include "tonmorph/render/Resources.h"

namespace kelvane::dsp {
namespace {

std::vector<float> Noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(rng);
    return v;
}

// A reverb-like impulse: noise under an exponential decay.
std::vector<float> DecayingNoise(size_t n, uint32_t seed) {
    std::vector<float> v = Noise(n, seed);
    for (size_t i = 0; i < n; ++i) v[i] *= static_cast<float>(std::exp(-3.0 * static_cast<double>(i) / n));
    return v;
}

int64_t NextPowerOfTwo(int64_t n) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The reference for short impulses: the convolution summed term by term, in double.
std::vector<double> DirectConvolution(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size() + h.size() - 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        const auto xi = static_cast<double>(x[i]);
        for (size_t j = 0; j < h.size(); ++j) y[i + j] += xi * h[j];
    }
    return y;
}

// The reference for long impulses: the convolver as first built, one block late, partition by
// partition: every block's spectrum times each partition's, each product transformed back on its own
// and the results added in partition order, then overlap-added and scaled.
std::vector<double> PartitionByPartition(const std::vector<float>& x, const std::vector<float>& h, int64_t b,
                                         float scale, size_t outputLength) {
    const auto l = static_cast<int64_t>(h.size());
    const int64_t n = NextPowerOfTwo(std::max(b, b + l - 1));
    const int64_t m = NextPowerOfTwo(2 * b);
    const int64_t p = (n + b - 1) / b;
    std::vector<std::vector<float>> hr(static_cast<size_t>(p),
                                       std::vector<float>(static_cast<size_t>(m), 0.0f));
    std::vector<std::vector<float>> hi = hr;
    for (int64_t t = 0; t < p; ++t) {
        for (int64_t i = 0; i < b && t * b + i < l; ++i) hr[t][i] = h[static_cast<size_t>(t * b + i)];
        testkit::LiteralFft(hr[t].data(), hi[t].data(), static_cast<int32_t>(m), kFftForward);
    }
    std::vector<float> overlap(static_cast<size_t>(p * b), 0.0f), full(overlap.size()),
        partial(static_cast<size_t>(m));
    std::vector<double> y(static_cast<size_t>(b), 0.0);  // the first block: zeros
    std::vector<float> xr(static_cast<size_t>(m)), xi(static_cast<size_t>(m)), r(static_cast<size_t>(m)),
        ri(static_cast<size_t>(m));
    for (size_t at = 0; y.size() < outputLength; at += static_cast<size_t>(b)) {
        std::fill(xr.begin(), xr.end(), 0.0f);
        std::fill(xi.begin(), xi.end(), 0.0f);
        for (int64_t i = 0; i < b && at + i < x.size(); ++i) xr[i] = x[at + i];
        testkit::LiteralFft(xr.data(), xi.data(), static_cast<int32_t>(m), kFftForward);
        std::fill(partial.begin(), partial.end(), 0.0f);
        for (int64_t t = 0; t < p; ++t) {
            for (int64_t k = 0; k < m; ++k) {
                r[k] = hr[t][k] * xr[k] - hi[t][k] * xi[k];
                ri[k] = hr[t][k] * xi[k] + hi[t][k] * xr[k];
            }
            testkit::LiteralFft(r.data(), ri.data(), static_cast<int32_t>(m), kFftInverse);
            for (int64_t k = 0; k < m; ++k) partial[k] += r[k];
            std::copy(partial.begin(), partial.begin() + b, full.begin() + t * b);
            std::rotate(partial.begin(), partial.begin() + b, partial.end());
            std::fill(partial.end() - b, partial.end(), 0.0f);
        }
        for (size_t i = 0; i < overlap.size(); ++i) overlap[i] += full[i] * scale;
        y.insert(y.end(), overlap.begin(), overlap.begin() + b);
        std::rotate(overlap.begin(), overlap.begin() + b, overlap.end());
        std::fill(overlap.end() - b, overlap.end(), 0.0f);
    }
    y.resize(outputLength);
    return y;
}

// Pushes x block by block (then zeros) and collects `total` samples of output.
std::vector<float> Feed(Convolver& c, const std::vector<float>& x, size_t total) {
    const auto b = static_cast<size_t>(c.BlockSize());
    std::vector<float> out;
    std::vector<float> in(b), block(b);
    for (size_t at = 0; out.size() < total; at += b) {
        std::fill(in.begin(), in.end(), 0.0f);
        for (size_t i = 0; i < b && at + i < x.size(); ++i) in[i] = x[at + i];
        std::fill(block.begin(), block.end(), -7.0f);
        EXPECT_EQ(c.Process(in.data(), static_cast<int64_t>(b), block.data()), static_cast<int64_t>(b));
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(total);
    return out;
}

double RelativeRmsError(const std::vector<float>& got, const std::vector<double>& want) {
    double difference = 0.0;
    double power = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        const double d = got[i] - want[i];
        difference += d * d;
        power += want[i] * want[i];
    }
    return std::sqrt(difference / power);
}

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Impulses of 1, B - 1, B, B + 1 and 3B + 17 frames for blocks of 4096, 1024 and 1000 frames: the
// output is the linear convolution, scaled and exactly one block late (or, for the one-sample impulse
// with a power-of-two block, at once and unscaled), over several blocks and the whole tail.
TEST(Convolver, EqualsTheDirectConvolutionForEveryImpulseLengthAndBlockSize) {
    for (const int64_t b : {4096, 1024, 1000}) {
        for (const int64_t l : {int64_t{1}, b - 1, b, b + 1, 3 * b + 17}) {
            SCOPED_TRACE(testing::Message() << "block " << b << " impulse " << l);
            const std::vector<float> h = DecayingNoise(static_cast<size_t>(l), static_cast<uint32_t>(l));
            const std::vector<float> x = Noise(static_cast<size_t>(3 * b + b / 3), static_cast<uint32_t>(b));
            const float scale = 0.25f;
            Convolver c;
            ASSERT_EQ(c.Init(b, h.data(), l, scale), kDspOk);
            const int64_t n = NextPowerOfTwo(b + l - 1 > b ? b + l - 1 : b);
            EXPECT_EQ(c.FftSize(), n);
            EXPECT_EQ(c.Partitioned(), n >= 2 * b);

            const std::vector<double> direct = DirectConvolution(x, h);
            const size_t latency = c.Partitioned() ? static_cast<size_t>(b) : 0;
            const double s = c.Partitioned() ? scale : 1.0;
            std::vector<double> want(latency, 0.0);
            for (double v : direct) want.push_back(v * s);
            want.resize(want.size() + static_cast<size_t>(b), 0.0);  // and silence after the tail
            const std::vector<float> out = Feed(c, x, want.size());
            for (size_t i = 0; i < latency; ++i) ASSERT_EQ(out[i], 0.0f) << "the first block is zeros";
            EXPECT_LT(RelativeRmsError(out, want), 1e-5);
        }
    }
}

// The Cave's own impulse (4 s, 44 partitions of 4096 frames) against the partition-by-partition
// convolver: same output, to rounding, over several blocks.
TEST(Convolver, EqualsThePartitionByPartitionConvolverForTheEmbeddedFourSecondImpulse) {
    AudioBus impulse(2, 1024, 44100);
    ASSERT_GT(render::LoadResourceIntoBus(104, &impulse), 0);
    render::DisposeAllTemps();
    ASSERT_GT(impulse.Frames(), 4 * 44100 - 4096);
    const std::vector<float> h(impulse.Samples(1), impulse.Samples(1) + impulse.Frames());
    constexpr int64_t kB = 4096;
    const std::vector<float> x = Noise(5 * kB, 3);
    constexpr float kScale = 0.125f;

    Convolver c;
    ASSERT_EQ(c.Init(kB, h.data(), static_cast<int64_t>(h.size()), kScale), kDspOk);
    EXPECT_TRUE(c.Partitioned());
    EXPECT_EQ(c.PartitionCount(), static_cast<int32_t>((h.size() + kB - 1) / kB));
    const size_t total = 8 * kB;
    const std::vector<double> want = PartitionByPartition(x, h, kB, kScale, total);
    const std::vector<float> out = Feed(c, x, total);
    for (size_t i = 0; i < kB; ++i) ASSERT_EQ(out[i], 0.0f) << "the first block is zeros";
    EXPECT_LT(RelativeRmsError(out, want), 1e-5);
}

TEST(Convolver, DeliversWhatIsReadyAndNeverWaitsForMore) {
    constexpr int64_t kB = 1024;
    const std::vector<float> h = DecayingNoise(3000, 8);
    const std::vector<float> x = Noise(kB, 9);
    const size_t threads = ThreadCount();
    Convolver c;
    ASSERT_EQ(c.Init(kB, h.data(), 3000, 1.0f), kDspOk);
    EXPECT_EQ(ThreadCount(), threads) << "all work happens in the caller's thread";

    std::vector<float> out(kB, -7.0f);
    // Half a block: nothing can be computed yet, but the latency's zeros are there.
    ASSERT_EQ(c.Process(x.data(), kB / 2, out.data()), kB);
    EXPECT_EQ(out[0], 0.0f);
    // The other half completes the block; its result comes with this call.
    ASSERT_EQ(c.Process(x.data() + kB / 2, kB / 2, out.data()), kB);
    const std::vector<double> want = DirectConvolution(x, h);
    for (int64_t i = 0; i < kB; ++i) ASSERT_NEAR(out[i], want[i], 1e-4) << i;
    // Nothing more pushed: nothing to deliver, at once.
    std::fill(out.begin(), out.end(), -7.0f);
    EXPECT_EQ(c.Process(nullptr, 0, out.data()), 0);
    EXPECT_EQ(out[0], -7.0f);
    // A null input stands for zeros and carries the tail on.
    ASSERT_EQ(c.Process(nullptr, kB, out.data()), kB);
    EXPECT_NEAR(out[0], want[kB], 1e-4);
}

TEST(Convolver, StopEndsACallerThatKeepsPushing) {
    constexpr int64_t kB = 4096;
    const std::vector<float> h = DecayingNoise(20000, 3);
    const std::vector<float> x = Noise(kB, 4);
    Convolver c;
    ASSERT_EQ(c.Init(kB, h.data(), 20000, 1.0f), kDspOk);
    std::atomic<int64_t> calls{0};
    std::thread caller([&] {
        std::vector<float> out(kB);
        while (c.Process(x.data(), kB, out.data()) == kB) calls += 1;
    });
    while (calls.load() < 3) std::this_thread::yield();
    c.Stop();
    caller.join();  // returns only because Process stopped delivering

    std::vector<float> out(kB, -7.0f);
    EXPECT_EQ(c.Process(x.data(), kB, out.data()), 0);
    EXPECT_EQ(out[0], -7.0f);
    // Init starts afresh.
    ASSERT_EQ(c.Init(kB, h.data(), 20000, 1.0f), kDspOk);
    EXPECT_EQ(c.Process(x.data(), kB, out.data()), kB);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(Convolver, RefusesUnusableSizesAndStaysIdle) {
    const float h[4] = {1, 2, 3, 4};
    std::vector<float> out(16, -7.0f);
    Convolver c;
    EXPECT_EQ(c.Init(0, h, 4, 1.0f), kDspInvalidArgument);
    EXPECT_EQ(c.Init(16, h, -1, 1.0f), kDspInvalidArgument);
    EXPECT_EQ(c.Init(16, nullptr, 4, 1.0f), kDspInvalidArgument);
    EXPECT_EQ(c.Init(16, h, Convolver::kMaxTransformSize, 1.0f), kDspInvalidArgument);
    EXPECT_FALSE(c.Configured());
    EXPECT_EQ(c.Process(h, 4, out.data()), 0);
    EXPECT_EQ(out[0], -7.0f);

    // An empty impulse is a valid, silent one.
    ASSERT_EQ(c.Init(16, nullptr, 0, 1.0f), kDspOk);
    EXPECT_EQ(c.Process(h, 4, out.data()), 16);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    c.Release();
    EXPECT_FALSE(c.Configured());
    EXPECT_EQ(c.Process(h, 4, out.data()), 0);
}

}  // namespace
}  // namespace kelvane::dsp
