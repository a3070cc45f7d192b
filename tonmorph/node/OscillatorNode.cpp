#include "tonmorph/node/OscillatorNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvane::node {

namespace {
constexpr double kTwoPi = 6.2831852;

// One period of P entries. Divisions by the half and quarter period are in float;
// periods too short to hold a quarter (triangle) or a half (sawtooth) stay at 0.
void DrawWave(int32_t waveform, float* t, int64_t period) {
    const int64_t h = period / 2;
    const int64_t q = h / 2;
    switch (waveform) {
        case OscillatorNode::kTriangle:
            if (q == 0) break;
            for (int64_t i = 0; i < period; ++i) {
                const float fi = static_cast<float>(i);
                const float fq = static_cast<float>(q);
                if (i < q) {
                    t[i] = fi / fq;
                } else if (i < h + q) {
                    t[i] = 2.0f - fi / fq;
                } else {
                    t[i] = static_cast<float>(i - q - h) / fq - 1.0f;
                }
            }
            break;
        case OscillatorNode::kSawtooth:
            if (h == 0) break;
            for (int64_t i = 0; i < period; ++i) {
                const float fh = static_cast<float>(h);
                t[i] = i < h ? static_cast<float>(i) / fh : static_cast<float>(i - h) / fh - 1.0f;
            }
            break;
        case OscillatorNode::kSquare:
            for (int64_t i = 0; i < period; ++i) t[i] = i < h ? 1.0f : -1.0f;
            break;
        default:
            for (int64_t i = 0; i < period; ++i) {
                t[i] = static_cast<float>(
                    std::sin(static_cast<double>(i) * kTwoPi / static_cast<double>(period)));
            }
            break;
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

void OscillatorNode::RebuildTable() {
    tableDirty = false;
    const double period = static_cast<double>(sampleRate) /
                          (std::pow(2.0, static_cast<double>(detune) / 1200.0) * std::fabs(frequency));
    // Also false for NaN and for the infinity of a zero frequency.
    int64_t p = period >= 1.0 && period <= kMaxTableFrames ? static_cast<int64_t>(period) : 0;
    if (p > 0 && !table.Reserve(p)) p = 0;
    table.Resize(p);
    if (p == 0) {
        readPosition = 0;
        return;
    }
    std::memset(table.data, 0, static_cast<size_t>(p) * sizeof(float));
    DrawWave(waveform, table.data, p);
    if (frequency < 0.0f) {
        for (int64_t i = 0; i < p; ++i) table.data[i] = -table.data[i];
    }
    readPosition %= p;
}

int64_t OscillatorNode::Process(int32_t) {
    outputBus->silent = false;
    if (tableDirty) RebuildTable();
    outputBus->Resize(channels, framesPerBlock);
    outputBus->SetFrames(framesPerBlock);
    const int64_t period = table.size;
    if (period <= 0) {
        for (int c = 0; c < outputBus->channels; ++c) {
            std::memset(outputBus->Samples(c), 0, static_cast<size_t>(framesPerBlock) * sizeof(float));
        }
        return framesPerBlock;
    }
    int64_t written = 0;
    while (written < framesPerBlock) {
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
