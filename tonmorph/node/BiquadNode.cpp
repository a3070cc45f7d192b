/*
 * Runs one filter section per channel, driven by four parameter nodes the filter owns. Initialize
 * creates or reconfigures the sections and primes them with the parameters' defaults. Process
 * reads each parameter's current output block: it takes a per-block path when all four hold still
 * and a per-frame path otherwise. WritesWholeOutput decides whether MixInputs copies the input to
 * the output first. That copy is how a channel without a section, or a filter without its
 * parameters, passes its input unchanged.
 */
#include "tonmorph/node/BiquadNode.h"

#include <algorithm>
#include <new>

#include "tonmorph/node/OwnedParam.h"

namespace kelvane::node {

BiquadNode::BiquadNode(AudioContext* ctx) : AudioNode(ctx, kProcessor, true, true) {
    frequency = CreateOwnedParam(*this, 350.0f);
    detune = CreateOwnedParam(*this, 0.0f);
    Q = CreateOwnedParam(*this, 1.0f);
    gain = CreateOwnedParam(*this, 0.0f);
}

bool BiquadNode::HasParams() const {
    for (const AudioParam* p : {frequency.get(), detune.get(), Q.get(), gain.get()}) {
        if (p == nullptr || p->Disposed()) return false;
    }
    return true;
}

int32_t BiquadNode::Initialize(int32_t rate, int64_t frames) {
    AudioNode::Initialize(rate, frames);
    int32_t rc = 0;
    for (int c = 0; c < channels; ++c) {
        if (!sections[c]) {
            try {
                sections[c] = std::make_unique<BiquadSection>(static_cast<float>(rate));
            } catch (const std::bad_alloc&) {
                // reported below; the channel passes its input
            }
        }
        if (!sections[c]) {
            rc = -1;
            continue;
        }
        // Configure marks the coefficients stale when the type or rate changed, so the SetParams
        // below, or the next block, recomputes them.
        sections[c]->Configure(type, static_cast<float>(rate));
        if (HasParams()) {
            sections[c]->SetParams(frequency->defaultValue, Q->defaultValue, gain->defaultValue,
                                   detune->defaultValue);
        }
    }
    // The parameters get the same rate and block length, since Process reads framesPerBlock
    // samples from each of their output buses.
    for (AudioParam* p : {frequency.get(), detune.get(), Q.get(), gain.get()}) {
        if (p != nullptr) p->Initialize(rate, frames);
    }
    return rc;
}

int64_t BiquadNode::Process(int32_t) {
    // WritesWholeOutput is false in this case, so MixInputs has already copied the input to the
    // output bus.
    if (!HasParams()) return framesPerBlock;  // input passes through
    const float* f = frequency->outputBus->Samples(0);
    const float* d = detune->outputBus->Samples(0);
    const float* q = Q->outputBus->Samples(0);
    const float* g = gain->outputBus->Samples(0);
    const int channelCount = std::min(summingBus->channels, outputBus->channels);
    // Parameters that hold still for the block need no per-frame look at whether they moved.
    const bool still =
        frequency->ConstantBlock() && detune->ConstantBlock() && Q->ConstantBlock() && gain->ConstantBlock();
    // Stereo with still parameters filters both channels in one loop, using the values of frame 0.
    if (still && channelCount == 2 && sections[0] && sections[1]) {
        BiquadSection::ProcessConstantPair(*sections[0], *sections[1], summingBus->Samples(0),
                                           summingBus->Samples(1), f[0], g[0], q[0], d[0], framesPerBlock,
                                           outputBus->Samples(0), outputBus->Samples(1));
        return framesPerBlock;
    }
    for (int c = 0; c < channelCount; ++c) {
        if (!sections[c]) continue;
        if (still) {
            sections[c]->ProcessConstant(summingBus->Samples(c), f[0], g[0], q[0], d[0], framesPerBlock,
                                         outputBus->Samples(c));
        } else {
            sections[c]->Process(summingBus->Samples(c), f, g, q, d, framesPerBlock, outputBus->Samples(c));
        }
    }
    return framesPerBlock;
}

bool BiquadNode::WritesWholeOutput() const {
    // Pull skips Process for a silent processor, so in that case the output must come from the
    // copy of the sum. A channel without a section relies on that copy too.
    if (!enabled || summingBus->silent || !HasParams()) return false;
    for (int c = 0; c < summingBus->channels; ++c) {
        if (!sections[static_cast<size_t>(c)]) return false;
    }
    return true;
}

void BiquadNode::Reset() {
    // Only the parameters rewind; the sections' filter history is left as it is.
    for (AudioParam* p : {frequency.get(), detune.get(), Q.get(), gain.get()}) {
        if (p != nullptr) p->Reset();
    }
}

void BiquadNode::Dispose() {
    DisposeOwnedParam(frequency);
    DisposeOwnedParam(detune);
    DisposeOwnedParam(Q);
    DisposeOwnedParam(gain);
    AudioNode::Dispose();
}

}  // namespace kelvane::node
