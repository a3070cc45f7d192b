// One 4096-frame block at 44100 Hz through a processing node, pulled as the render thread pulls
// it (the node's input mixing and its parameters included), fed by a stereo speech-like source.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/BenchSupport.h"
#include "tonmorph/composite/Equalizer.h"
#include "tonmorph/node/BiquadNode.h"
#include "tonmorph/node/DynamicsCompressorNode.h"
#include "tonmorph/node/PhaseVocoderNode.h"

namespace tonmorph_bench {
namespace {

using kelvane::composite::Equalizer;
using kelvane::node::AudioNode;
using kelvane::node::BiquadNode;
using kelvane::node::BiquadSection;
using kelvane::node::DynamicsCompressorNode;
using kelvane::node::PhaseVocoderNode;

// Pulls `chain` block after block once it is prepared; `warmBlocks` lets queues and envelopes settle.
void MeasureChain(benchmark::State& state, PulledChain& chain, int warmBlocks) {
    if (!chain.Prepare()) {
        state.SkipWithError("the graph did not initialize");
        return;
    }
    Measure(state, warmBlocks, kBlock, [&] { chain.PullBlock(); });
}

// The child voice's vocoder: mono (the stereo input is averaged), pitch 1.5, tempo 1.
void BM_PhaseVocoderBlock(benchmark::State& state) {
    PulledChain chain;
    LoopedSource source(&chain.context, 2);
    PhaseVocoderNode vocoder(&chain.context);
    vocoder.pitch = 1.5f;
    chain.Connect(&source, &vocoder);
    chain.ConnectToOutput(&vocoder);
    // Its queues reach their steady length after a few blocks.
    MeasureChain(state, chain, 8);
}
BENCHMARK(BM_PhaseVocoderBlock)->Unit(benchmark::kMicrosecond);

// Parameters that stay put: the coefficients are computed once and checked every frame.
void BM_BiquadBlockConstant(benchmark::State& state) {
    PulledChain chain;
    LoopedSource source(&chain.context, 2);
    BiquadNode filter(&chain.context);
    filter.type = BiquadSection::kLowpass;
    filter.frequency->defaultValue = 2000.0f;
    chain.Connect(&source, &filter);
    chain.ConnectToOutput(&filter);
    MeasureChain(state, chain, 2);
}
BENCHMARK(BM_BiquadBlockConstant)->Unit(benchmark::kMicrosecond);

// A cut-off that moves every frame, as in the auto-wah: the coefficients are recomputed per frame.
float SweepHz(int64_t frame, int) {
    return static_cast<float>(900.0 +
                              850.0 * std::sin(2.0 * M_PI * 2.0 * static_cast<double>(frame) / kRate));
}

void BM_BiquadBlockModulated(benchmark::State& state) {
    PulledChain chain;
    LoopedSource source(&chain.context, 2);
    LoopedSource sweep(&chain.context, 1, SweepHz);
    BiquadNode filter(&chain.context);
    filter.type = BiquadSection::kLowpass;
    filter.frequency->defaultValue = 50.0f;
    filter.Q->defaultValue = 5.0f;
    chain.Connect(&source, &filter);
    chain.Connect(&sweep, filter.frequency.get());
    chain.ConnectToOutput(&filter);
    MeasureChain(state, chain, 2);
}
BENCHMARK(BM_BiquadBlockModulated)->Unit(benchmark::kMicrosecond);

// The compressor with its defaults, stereo.
void BM_DynamicsCompressorBlock(benchmark::State& state) {
    PulledChain chain;
    LoopedSource source(&chain.context, 2);
    DynamicsCompressorNode compressor(&chain.context);
    chain.Connect(&source, &compressor);
    chain.ConnectToOutput(&compressor);
    MeasureChain(state, chain, 4);
}
BENCHMARK(BM_DynamicsCompressorBlock)->Unit(benchmark::kMicrosecond);

// The ten-band equaliser every render passes through (its gain nodes included), with a mild curve;
// a flat curve costs the same, as a peaking band at 0 dB is still filtered.
void BM_EqualizerBlock(benchmark::State& state) {
    PulledChain chain;
    LoopedSource source(&chain.context, 2);
    Equalizer equalizer(&chain.context);
    const float gains[Equalizer::kBands] = {3, 2, 1, 0, -1, -2, 0, 2, 3, 1};
    for (int j = 0; j < Equalizer::kBands; ++j) equalizer.SetBandGain(j, gains[j]);
    chain.Connect(&source, equalizer.input.get());
    chain.ConnectToOutput(equalizer.output.get());
    MeasureChain(state, chain, 2);
}
BENCHMARK(BM_EqualizerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tonmorph_bench
