#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tonmorph/node/AudioBus.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/AudioNode.h"

namespace tonmorph_bench {

inline constexpr int32_t kRate = 44100;
inline constexpr int64_t kBlock = 4096;

// Counts operator new calls and Buffer growths on every thread (convolver workers included)
// while a measurement runs: the warm block paths promise to allocate nothing.
struct AllocationWatch {
    static void Start();
    static int64_t Stop();  // allocations since Start
};

// A deterministic stand-in for speech: a voiced tone gliding between 110 and 220 Hz with a few
// harmonics and some breath noise, shaped into syllables of about 4 Hz with short pauses. It never
// goes fully silent, so silent-skipping does not flatter a node.
float SpeechLike(int64_t frame, int channel);

// A source that plays a few pre-rendered blocks of `signal` (speech-like by default) in turn. It swaps its
// output bus with the next prepared one instead of copying, so the source costs next to nothing in a node's
// measurement. The cycle is kPreparedBlocks + 1 distinct blocks long (the bus it started with is one of
// them).
class LoopedSource : public kelvane::node::AudioNode {
  public:
    static constexpr int kPreparedBlocks = 7;

    using Signal = float (*)(int64_t frame, int channel);

    LoopedSource(kelvane::node::AudioContext* ctx, int16_t channelCount, Signal signal = SpeechLike);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    // A source has nothing to mix; skipping MixInputs keeps its cost out of the measurement.
    int64_t Pull(int32_t flags) override { return Process(flags); }

  private:
    void Render(kelvane::AudioBus& bus, int64_t firstFrame) const;

    Signal signal;
    std::array<std::unique_ptr<kelvane::AudioBus>, kPreparedBlocks> prepared{};
    int next = 0;
};

// A context whose nodes the benchmark pulls itself, on its own thread, in processing order, as the
// render loop does; the destination is a discarding player. Nodes must be declared after the chain
// so that they unregister before the context goes.
class PulledChain {
  public:
    kelvane::node::AudioContext context;

    PulledChain();
    void Connect(kelvane::node::AudioNode* from, kelvane::node::AudioNode* to) { context.Connect(from, to); }
    void ConnectToOutput(kelvane::node::AudioNode* node) { context.Connect(node, context.Destination()); }
    // Initializes every node (4096-frame blocks at 44100 Hz) and fixes the pull order.
    bool Prepare();
    // One pass of the render loop, as the render thread makes it (the discarding destination included).
    void PullBlock();
};

// Runs `warmCalls` untimed calls of `call`, then the timed loop with allocations counted.
// Reports `allocs` (allocations per call, expected 0; a call that allocates is also labelled) and,
// when a call processes `audioFrames` frames, `audio_s`: seconds of 44.1 kHz audio processed per
// second, that is the multiple of real time.
template <typename Call>
void Measure(benchmark::State& state, int warmCalls, int64_t audioFrames, Call&& call) {
    for (int i = 0; i < warmCalls; ++i) call();
    AllocationWatch::Start();
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
    const int64_t allocations = AllocationWatch::Stop();
    const double calls = static_cast<double>(state.iterations());
    if (audioFrames > 0) {
        state.counters["audio_s"] =
            benchmark::Counter(calls * static_cast<double>(audioFrames) / kRate, benchmark::Counter::kIsRate);
    }
    state.counters["allocs"] = benchmark::Counter(calls > 0 ? static_cast<double>(allocations) / calls : 0.0);
    if (allocations > 0) state.SetLabel("ALLOCATES WHILE WARM");
}

}  // namespace tonmorph_bench
