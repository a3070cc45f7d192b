/*
 * Counts allocations for the benchmarks and supplies their test material: a speech-like signal, a
 * source node that loops pre-rendered blocks, and a thin pulled context. Replaced global new and
 * the buffer-growth observer feed one counter, but only while watching is set.
 * AllocationWatch::Start installs the observer, zeroes the count and then sets watching; Stop
 * clears it and reads the total. LoopedSource renders all its blocks in Initialize, so Process
 * only swaps bus pointers.
 */
#include "bench/BenchSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tonmorph/node/Buffer.h"
#include "tonmorph/node/tests/TestPlayer.h"

namespace {
// Relaxed loads on the hot path; the total is read only after Stop has cleared the flag.
std::atomic<bool> watching{false};
std::atomic<int64_t> allocations{0};

void CountBufferGrowth() {
    if (watching.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t n) {
    if (watching.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes becomes one byte, so a null from malloc always means failure, which
    // new must report by throwing.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

// The whole benchmark executable allocates through these, so any allocation made by a block
// under measurement (on whichever thread) is counted.
void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tonmorph_bench {

using kelvane::AudioBus;
using kelvane::node::AudioContext;
using kelvane::node::AudioNode;

void AllocationWatch::Start() {
    kelvane::bufferGrowthObserver.store(CountBufferGrowth);
    // Zeroed before watching is set, so nothing counted by an earlier watch reaches this total.
    allocations.store(0);
    watching.store(true);
}

int64_t AllocationWatch::Stop() {
    watching.store(false);
    return allocations.load();
}

float SpeechLike(int64_t frame, int channel) {
    const double t = static_cast<double>(frame) / kRate;
    // Syllables: a raised sine at 4 Hz, with every fifth syllable left out as a pause.
    const double syllable = 0.5 - 0.5 * std::cos(2.0 * M_PI * 4.0 * t);
    // The syllable index is t * 4; every index ending a group of five is a pause, e.g. t from 1.0
    // to 1.25 s, frames 44100 to 55124.
    const bool pause = static_cast<int64_t>(t * 4.0) % 5 == 4;
    const double envelope = pause ? 0.01 : 0.02 + 0.5 * syllable;
    // Pitch glides between 110 and 220 Hz; the phase is the integral of the frequency.
    const double phase =
        2.0 * M_PI * (165.0 * t - 55.0 / (2.0 * M_PI * 0.7) * std::cos(2.0 * M_PI * 0.7 * t));
    double voiced = 0.0;
    // The instantaneous frequency is 165 + 55 sin(2π·0.7t) Hz, so it swings between 110 and 220
    // Hz; harmonics 1 to 6 are added at weight 1/h.
    for (int h = 1; h <= 6; ++h) voiced += std::sin(h * phase) / h;
    // The hash of frame and channel gives the same noise on every run and different noise per
    // channel.
    uint32_t x =
        static_cast<uint32_t>(frame) * 2654435761u + static_cast<uint32_t>(channel) * 40503u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // x % 20001 spans 0 to 20000, mapped to -1 to 1 in steps of 0.0001.
    const double noise = static_cast<double>(x % 20001u) / 10000.0 - 1.0;
    return static_cast<float>(envelope * (0.6 * voiced + 0.1 * noise));
}

LoopedSource::LoopedSource(AudioContext* ctx, int16_t channelCount, Signal fn)
    : AudioNode(ctx, kelvane::node::kSource, false, true), signal(fn) {
    channels = channelCount;
}

void LoopedSource::Render(AudioBus& bus, int64_t firstFrame) const {
    for (int c = 0; c < channels; ++c) {
        float* s = bus.Samples(c);
        for (int64_t i = 0; i < framesPerBlock; ++i) s[i] = signal(firstFrame + i, c);
    }
    bus.silent = false;
}

int32_t LoopedSource::Initialize(int32_t rate, int64_t frames) {
    const int32_t rc = AudioNode::Initialize(rate, frames);
    // Renders nothing if the base failed or the node is disposed.
    if (rc < 0 || Disposed()) return rc;
    // The current output bus holds block 0; prepared[b] holds block b + 1, so 4096-frame blocks
    // put frames 4096 to 8191 in prepared[0].
    Render(*outputBus, 0);
    for (int b = 0; b < kPreparedBlocks; ++b) {
        auto& bus = prepared[static_cast<size_t>(b)];
        // Buses kept from an earlier Initialize are reused and resized to the current channels and
        // frames.
        if (!bus) bus = std::make_unique<AudioBus>(channels, frames, rate);
        bus->Resize(channels, frames);
        bus->SetFrames(frames);
        Render(*bus, (b + 1) * frames);
    }
    next = 0;
    return 0;
}

int64_t LoopedSource::Process(int32_t) {
    // After this swap the block just played sits in the slot it came from. Successive calls
    // therefore output blocks 1 to 7, then 0, then 1 again.
    outputBus.swap(prepared[static_cast<size_t>(next)]);
    next = (next + 1) % kPreparedBlocks;
    return framesPerBlock;
}

PulledChain::PulledChain() {
    // A realtime destination that needs no sound server (a real one would fail to open here).
    kelvane::node::testkit::UseDiscardingPlayer(context, kRate, 2);
    context.framesPerBlock = kBlock;
}

bool PulledChain::Prepare() {
    return context.Prepare() == 0;
}

void PulledChain::PullBlock() {
    context.PullBlock();
}

}  // namespace tonmorph_bench
