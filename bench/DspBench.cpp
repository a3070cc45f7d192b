// The transform and the convolver on their own, outside any graph.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/BenchSupport.h"
#include "tonmorph/dsp/Convolver.h"
#include "tonmorph/dsp/Fft.h"
#include "tonmorph/dsp/OverlapAdd.h"
#include "tonmorph/node/ConvolutionNode.h"
#include "tonmorph/render/Resources.h"

namespace tonmorph_bench {
namespace {

using kelvane::AudioBus;
using kelvane::dsp::Convolver;

// One forward and one inverse transform of n points (the vocoder's frame is 4096, a convolver
// partition 8192). The inverse divides by n, so the data stays bounded however long this runs.
void BM_FftRoundTrip(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) re[static_cast<size_t>(i)] = SpeechLike(i, 0);
    Measure(state, 2, 0, [&] {
        kelvane::dsp::Fft(re.data(), im.data(), n, kelvane::dsp::kFftForward);
        kelvane::dsp::Fft(re.data(), im.data(), n, kelvane::dsp::kFftInverse);
        benchmark::DoNotOptimize(re.data());
    });
}
BENCHMARK(BM_FftRoundTrip)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

// One stereo block through two convolvers holding the Cave impulse (resource 104, 4 s stereo, the
// largest the library carries), set up as the convolution node sets them up. All the work is done in
// the caller's thread; the wall time and the process's CPU time are both reported, as they were when
// the convolver had worker threads, so that the figures stay comparable.
void BM_ConvolverStereoBlock(benchmark::State& state) {
    AudioBus impulse(2, 1024, kRate);
    kelvane::render::LoadResourceIntoBus(104, &impulse);
    kelvane::render::DisposeAllTemps();
    if (impulse.Frames() == 0) {
        state.SkipWithError("the Cave impulse (resource 104) did not decode");
        return;
    }
    const float scale = kelvane::node::ConvolutionNode::NormalizationScale(impulse, kRate);
    std::array<Convolver, 2> convolvers;
    for (int c = 0; c < 2; ++c) {
        if (convolvers[static_cast<size_t>(c)].Init(kBlock, impulse.Samples(c % impulse.channels),
                                                    impulse.Frames(), scale) != kelvane::dsp::kDspOk) {
            state.SkipWithError("Convolver::Init failed");
            return;
        }
    }

    constexpr int kInputBlocks = 8;
    std::array<std::vector<float>, 2> input;
    std::array<std::vector<float>, 2> output;
    for (int c = 0; c < 2; ++c) {
        input[static_cast<size_t>(c)].resize(kInputBlocks * kBlock);
        for (int64_t i = 0; i < kInputBlocks * kBlock; ++i)
            input[static_cast<size_t>(c)][static_cast<size_t>(i)] = SpeechLike(i, c);
        output[static_cast<size_t>(c)].resize(kBlock);
    }
    int64_t at = 0;
    Measure(state, 4, kBlock, [&] {
        for (size_t c = 0; c < 2; ++c) {
            convolvers[c].Process(input[c].data() + at * kBlock, kBlock, output[c].data());
        }
        at = (at + 1) % kInputBlocks;
        benchmark::DoNotOptimize(output[1].data());
    });
    state.counters["impulse_frames"] = static_cast<double>(impulse.Frames());
    state.counters["partitions"] = convolvers[0].PartitionCount();
    for (Convolver& c : convolvers) c.Release();
}
BENCHMARK(BM_ConvolverStereoBlock)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tonmorph_bench
