#include "tonmorph/node/DelayNode.h"

#include <algorithm>
#include <cstring>

#include "tonmorph/node/OwnedParam.h"
#include "tonmorph/node/ResultCodes.h"

namespace kelvane::node {

namespace {
// Longer lines than this are refused like a failed allocation: the float-to-integer
// conversion of the length must stay defined.
constexpr float kMaxLineLength = 2147483648.0f;
}  // namespace

DelayNode::DelayNode(AudioContext* ctx, float initialDelayTime, float maxDelaySeconds)
    : AudioNode(ctx, kProcessor, true, true),
      maxDelayTime(maxDelaySeconds > 0.0f ? maxDelaySeconds : 0.0f) {  // NaN and negatives give no room
    delayTime = CreateOwnedParam(*this, initialDelayTime);
}

int32_t DelayNode::Initialize(int32_t rate, int64_t frames) {
    AudioNode::Initialize(rate, frames);
    const float length = (maxDelayTime + 1.0f) * static_cast<float>(rate);
    lineLength = length > 0.0f && length < kMaxLineLength ? static_cast<int64_t>(length) : 0;
    if (delayTime) delayTime->Initialize(rate, frames);
    // A positive rate leaves the line empty only when it would be too long to index.
    bool allocated = lineLength > 0 || rate <= 0;
    for (int c = 0; c < channels && lineLength > 0; ++c) {
        Buffer<float>& line = lines[c];
        if (!line.Reserve(lineLength)) {
            allocated = false;
            break;
        }
        std::memset(line.data, 0, static_cast<size_t>(lineLength) * sizeof(float));
        line.Resize(lineLength);
    }
    if (!allocated) {
        lineLength = 0;
        return kFailed;
    }
    writeIndex = lineLength > 0 ? writeIndex % lineLength : 0;
    return 0;
}

int64_t DelayNode::Process(int32_t) {
    outputBus->silent = false;
    const int64_t length = lineLength;
    if (length <= 0 || !delayTime || delayTime->Disposed()) return framesPerBlock;  // input passes through

    int channelCount = std::min(summingBus->channels, outputBus->channels);
    while (channelCount > 0 && lines[channelCount - 1].capacity < length) --channelCount;
    std::array<const float*, AudioBus::kMaxChannels> in{};
    std::array<float*, AudioBus::kMaxChannels> out{};
    for (int c = 0; c < channelCount; ++c) {
        in[c] = summingBus->Samples(c);
        out[c] = outputBus->Samples(c);
    }
    const float* delay = delayTime->outputBus->Samples(0);
    const float rate = static_cast<float>(sampleRate);
    const float lengthF = static_cast<float>(length);

    for (int64_t i = 0; i < framesPerBlock; ++i) {
        float d = delay[i];
        if (!(d > 0.0f)) d = 0.0f;  // NaN reads as no delay
        if (d > maxDelayTime) d = maxDelayTime;
        float m = static_cast<float>(writeIndex + length) - rate * d;
        if (m >= lengthF) m -= lengthF;
        // Float rounding of very long lines must not step outside the ring.
        const int64_t k = std::clamp<int64_t>(static_cast<int64_t>(m), 0, length - 1);
        const int64_t k2 = k + 1 == length ? 0 : k + 1;
        const float frac = m - static_cast<float>(k);
        for (int c = 0; c < channelCount; ++c) {
            float* line = lines[c].data;
            // Written before the read: a delay of 0 outputs the current input.
            line[writeIndex] = in[c][i];
            out[c][i] = line[k2] * frac + line[k] * (1.0f - frac);
        }
        writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
    }
    return framesPerBlock;
}

void DelayNode::Reset() {
    for (Buffer<float>& line : lines) {
        if (line.data != nullptr)
            std::memset(line.data, 0, static_cast<size_t>(line.capacity) * sizeof(float));
    }
    if (delayTime) delayTime->Reset();
}

void DelayNode::Dispose() {
    for (Buffer<float>& line : lines) line.Clear();
    lineLength = 0;
    DisposeOwnedParam(delayTime);
    AudioNode::Dispose();
}

}  // namespace kelvane::node
