/*
 * Generates a periodic wave whose period is a whole number of frames. The setters and a change of
 * rate mark the table dirty, and Process rebuilds it before the next block. Process then copies
 * from the stored table or, for long periods, computes entries one at a time, advancing
 * readPosition either way. WaveAt gives the shape at entry i, and EntryAt adds the sign flip for a
 * negative frequency.
 */
#include "tonmorph/node/OscillatorNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvane::node {

namespace {
constexpr double kTwoPi = 6.2831852;

// Entry i of one period of P entries. Divisions by the half and quarter period are in float;
// periods too short to hold a quarter (triangle) or a half (sawtooth) give 0.
float WaveAt(int32_t waveform, int64_t i, int64_t period) {
    // With a period of 100, h is 50 and q is 25. The triangle rises from 0 toward 1 over entries 0
    // to 24, falls from 1 toward −1 over 25 to 74, and rises from −1 toward 0 over 75 to 99.
    const int64_t h = period / 2;
    const int64_t q = h / 2;
    switch (waveform) {
        case OscillatorNode::kTriangle: {
            if (q == 0) return 0.0f;
            const float fq = static_cast<float>(q);
            if (i < q) return static_cast<float>(i) / fq;
            if (i < h + q) return 2.0f - static_cast<float>(i) / fq;
            return static_cast<float>(i - q - h) / fq - 1.0f;
        }
        case OscillatorNode::kSawtooth: {
            if (h == 0) return 0.0f;
            const float fh = static_cast<float>(h);
            // The sawtooth ramps from 0 toward 1 over the first half, then from −1 toward 0 over
            // the second.
            return i < h ? static_cast<float>(i) / fh : static_cast<float>(i - h) / fh - 1.0f;
        }
        case OscillatorNode::kSquare:
            return i < h ? 1.0f : -1.0f;
        default:
            return static_cast<float>(
                std::sin(static_cast<double>(i) * kTwoPi / static_cast<double>(period)));
    }
}
}  // namespace

OscillatorNode::OscillatorNode(AudioContext* ctx) : InputNode(ctx) {
    loop = true;
}

void OscillatorNode::SetFrequency(float hz) {
    frequency = hz;
    tableDirty = true;
}

void OscillatorNode::SetDetune(float cents) {
    detune = cents;
    tableDirty = true;
}

void OscillatorNode::SetWaveform(int32_t shape) {
    waveform = shape;
    tableDirty = true;
}

int32_t OscillatorNode::Initialize(int32_t rate, int64_t frames) {
    if (rate != sampleRate) tableDirty = true;  // the period is counted in frames of the rate
    return InputNode::Initialize(rate, frames);
}

float OscillatorNode::EntryAt(int64_t i) const {
    const float v = WaveAt(waveform, i, period);
    return inverted ? -v : v;
}

void OscillatorNode::RebuildTable() {
    tableDirty = false;
    // At 44100 Hz and 440 Hz without detune this gives 100.227…, truncated to a period of 100, so
    // the tone played is 441 Hz; +1200 cents of detune halves the period.
    const double exact = static_cast<double>(sampleRate) /
                         (std::pow(2.0, static_cast<double>(detune) / 1200.0) * std::fabs(frequency));
    // Also false for NaN and for the infinity of a zero frequency.
    period = exact >= 1.0 && exact <= kMaxTableFrames ? static_cast<int64_t>(exact) : 0;
    inverted = frequency < 0.0f;
    // Only periods up to kMaxStoredPeriod whose memory could be reserved are tabulated; otherwise
    // the table is emptied and Process computes entries on the fly.
    const bool stored = period > 0 && period <= kMaxStoredPeriod && table.Reserve(period);
    table.Resize(stored ? period : 0);
    if (period == 0) {
        readPosition = 0;
        return;
    }
    if (stored) {
        for (int64_t i = 0; i < period; ++i) table.data[i] = EntryAt(i);
    }
    readPosition %= period;
}

int64_t OscillatorNode::Process(int32_t) {
    outputBus->silent = false;
    if (tableDirty) RebuildTable();
    // The bus is resized on every block, so a change of `channels` applies from the next block on.
    outputBus->Resize(channels, framesPerBlock);
    outputBus->SetFrames(framesPerBlock);
    if (period <= 0) {
        for (int c = 0; c < outputBus->channels; ++c) {
            std::memset(outputBus->Samples(c), 0, static_cast<size_t>(framesPerBlock) * sizeof(float));
        }
        return framesPerBlock;
    }
    if (table.size != period) {
        // A slow control oscillator: its entries are computed as they are played.
        float* first = outputBus->Samples(0);
        for (int64_t i = 0; i < framesPerBlock; ++i) {
            first[i] = EntryAt(readPosition);
            readPosition = readPosition + 1 == period ? 0 : readPosition + 1;
        }
        for (int c = 1; c < outputBus->channels; ++c) {
            std::memcpy(outputBus->Samples(c), first, static_cast<size_t>(framesPerBlock) * sizeof(float));
        }
        return framesPerBlock;
    }
    int64_t written = 0;
    while (written < framesPerBlock) {
        // Copies never run past the end of the period. With a period of 100, readPosition 90 and
        // 128 frames per block, the chunks are 10, 100 and 18 frames, leaving readPosition at 18.
        const int64_t n = std::min(framesPerBlock - written, period - readPosition);
        for (int c = 0; c < outputBus->channels; ++c) {
            std::memcpy(outputBus->Samples(c) + written, table.data + readPosition,
                        static_cast<size_t>(n) * sizeof(float));
        }
        readPosition = (readPosition + n) % period;
        written += n;
    }
    return framesPerBlock;
}

void OscillatorNode::Dispose() {
    table.Clear();
    InputNode::Dispose();
}

}  // namespace kelvane::node
