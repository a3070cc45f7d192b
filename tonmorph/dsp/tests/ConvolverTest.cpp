#include "tonmorph/dsp/Convolver.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tonmorph/dsp/OverlapAdd.h"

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

// A few spikes spread over the first blocks, so that the reference for a long impulse stays cheap.
std::vector<float> Spikes(size_t n, size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<float> v(n, 0.0f);
    for (size_t k = 0; k < count; ++k) v[rng() % n] += std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    return v;
}

// The reference: the convolution summed term by term, in double.
std::vector<double> DirectConvolution(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size() + h.size() - 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0f) continue;
        for (size_t j = 0; j < h.size(); ++j) y[i + j] += static_cast<double>(x[i]) * h[j];
    }
    return y;
}

// Pushes x block by block, then zero blocks until the whole convolution (and the latency) is out.
std::vector<float> Feed(Convolver& c, const std::vector<float>& x, size_t total) {
    const auto b = static_cast<size_t>(c.BlockSize());
    std::vector<float> out;
    std::vector<float> in(b), block(b);
    for (size_t at = 0; at < total; at += b) {
        std::fill(in.begin(), in.end(), 0.0f);
        if (at < x.size()) std::copy(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(std::min(x.size(), at + b)), in.begin());
        std::fill(block.begin(), block.end(), -7.0f);
        EXPECT_EQ(c.Process(in.data(), static_cast<int64_t>(b), block.data()), static_cast<int64_t>(b));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST(Convolver, FirstCallReturnsZerosAndTheSecondTheConvolutionOfTheFirstBlock) {
    constexpr int64_t kB = 4096;
    const std::vector<float> h = DecayingNoise(1500, 1);
    const std::vector<float> x = Noise(2 * kB, 2);
    Convolver c;
    ASSERT_EQ(c.Init(kB, h.data(), static_cast<int64_t>(h.size()), 1.0f), kDspOk);
    ASSERT_TRUE(c.Threaded());
    EXPECT_EQ(c.FftSize(), 8192);
    EXPECT_EQ(c.PartitionCount(), 2);

    std::vector<float> out(kB, -7.0f);
    ASSERT_EQ(c.Process(x.data(), kB, out.data()), kB);
    for (int64_t i = 0; i < kB; ++i) ASSERT_EQ(out[i], 0.0f) << i;

    const std::vector<float> first(x.begin(), x.begin() + kB);
    const std::vector<double> expected = DirectConvolution(first, h);
    ASSERT_EQ(c.Process(x.data() + kB, kB, out.data()), kB);
    for (int64_t i = 0; i < kB; ++i) ASSERT_NEAR(out[i], expected[i], 2e-4) << i;
}

struct Case {
    const char* name;
    int64_t block;
    size_t impulse;
    int16_t workers;
    float scale;
    bool sparseInput;  // keeps the reference of a seconds-long impulse affordable
    bool threaded;
    int64_t fftSize;
    int32_t partitions;
};

// Whatever the sizes, the output is the direct convolution of the input (times the scale, one block
// late in threaded mode), to the end of its tail.
TEST(Convolver, EqualsTheDirectConvolutionForAnyImpulseLength) {
    const Case cases[] = {
        {"one sample, single-thread", 4096, 1, 4, 0.5f, false, false, 4096, 1},
        {"one block plus one sample", 4096, 4097, 4, 1.0f, false, true, 8192, 2},
        {"a few thousand samples, scaled", 4096, 3000, 4, 0.25f, false, true, 8192, 2},
        {"one partition past the impulse", 4096, 5000, 4, 1.0f, false, true, 16384, 4},
        {"three seconds", 4096, 3 * 44100, 4, 1.0f, true, true, 262144, 64},
        {"one worker, single-thread", 4096, 3000, 1, 1.0f, false, false, 8192, 2},
        {"block size not a power of two", 1000, 2500, 4, 1.0f, false, true, 4096, 5},
        {"all sixteen workers", 512, 20000, 16, 1.0f, false, true, 32768, 64},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<float> h = DecayingNoise(k.impulse, static_cast<uint32_t>(k.impulse));
        const auto b = static_cast<size_t>(k.block);
        const std::vector<float> x = k.sparseInput ? Spikes(2 * b, 12, 5) : Noise(3 * b + b / 3, 6);
        Convolver c;
        c.SetWorkerCount(k.workers);
        ASSERT_EQ(c.Init(k.block, h.data(), static_cast<int64_t>(h.size()), k.scale), kDspOk);
        EXPECT_EQ(c.Threaded(), k.threaded);
        EXPECT_EQ(c.FftSize(), k.fftSize);
        EXPECT_EQ(c.PartitionCount(), k.partitions);

        const std::vector<double> expected = DirectConvolution(x, h);
        const size_t latency = k.threaded ? b : 0;
        const std::vector<float> out = Feed(c, x, expected.size() + latency + b);
        // Single-thread mode leaves the scale to its caller.
        const double s = k.threaded ? k.scale : 1.0;
        double peak = 0.0;
        for (double v : expected) peak = std::max(peak, std::fabs(v * s));
        const double tolerance = 1e-5 * std::max(1.0, peak);
        for (size_t i = 0; i < latency; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        for (size_t i = 0; i + latency < out.size(); ++i) {
            const double want = i < expected.size() ? expected[i] * s : 0.0;
            ASSERT_NEAR(out[i + latency], want, tolerance) << "sample " << i;
        }
    }
}

TEST(Convolver, SingleSampleImpulsePassesTheInputThroughWithoutLatency) {
    const float one = 1.0f;
    const std::vector<float> x = Noise(4096, 9);
    Convolver c;
    ASSERT_EQ(c.Init(4096, &one, 1, 0.001f), kDspOk);
    EXPECT_FALSE(c.Threaded());
    std::vector<float> out(4096);
    ASSERT_EQ(c.Process(x.data(), 4096, out.data()), 4096);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(out[i], x[i], 1e-5f) << i;  // no scale applied
}

TEST(Convolver, StopWakesACallerWaitingForOutput) {
    const std::vector<float> h = DecayingNoise(5000, 3);
    const std::vector<float> x = Noise(4096, 4);
    Convolver c;
    ASSERT_EQ(c.Init(4096, h.data(), 5000, 1.0f), kDspOk);
    std::atomic<bool> returned{false};
    int64_t delivered = -1;
    std::thread caller([&] {
        std::vector<float> out(4096);
        c.Process(x.data(), 4096, out.data());  // the zeros
        c.Process(nullptr, 0, out.data());      // the first block's result
        // Nothing more has been pushed, so no block can complete: this call waits until Stop.
        delivered = c.Process(nullptr, 0, out.data());
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load());
    c.Stop();
    caller.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(delivered, 0);

    std::vector<float> out(4096, -7.0f);
    EXPECT_EQ(c.Process(x.data(), 4096, out.data()), 0);  // stopped: returns at once, output untouched
    EXPECT_EQ(out[0], -7.0f);
}

TEST(Convolver, ReleaseAndReinitLeaveNoThreadBehind) {
    const size_t before = ThreadCount();
    const std::vector<float> h = DecayingNoise(10000, 7);
    std::vector<float> out(4096);
    {
        Convolver c;
        ASSERT_EQ(c.Init(4096, h.data(), 10000, 1.0f), kDspOk);
        EXPECT_EQ(ThreadCount(), before + 5);  // four workers and the feeder
        c.Process(h.data(), 4096, out.data());
        ASSERT_EQ(c.Init(4096, h.data(), 10000, 1.0f), kDspOk);  // tears down the first pool
        EXPECT_EQ(ThreadCount(), before + 5);
        c.Release();
        EXPECT_EQ(ThreadCount(), before);
        EXPECT_EQ(c.Process(h.data(), 4096, out.data()), 0);

        c.SetWorkerCount(40);
        ASSERT_EQ(c.Init(4096, h.data(), 10000, 1.0f), kDspOk);
        EXPECT_EQ(c.WorkerCount(), Convolver::kMaxWorkers);
        EXPECT_EQ(ThreadCount(), before + 17);
        c.Process(h.data(), 4096, out.data());
        c.Process(h.data(), 4096, out.data());
    }  // destruction ends the threads as well
    EXPECT_EQ(ThreadCount(), before);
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
}

}  // namespace
}  // namespace kelvane::dsp
