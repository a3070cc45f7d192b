/*
 * These are the AudioBus operations that move audio between planar float channels and interleaved
 * PCM, and mix one bus into another. Resize and SetFrames manage per-channel buffers that are
 * created lazily and never freed when the count drops. Fill, CopyFrom and MixFrom build on those
 * two. Deinterleave turns little-endian integer PCM into floats scaled to about [-1, 1], and
 * Interleave16 turns floats back into 16-bit little-endian frames.
 */
#include "tonmorph/node/AudioBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvane {

namespace {
constexpr float kDownmixCentre = 0.7071f;
}

AudioBus::AudioBus(int16_t channelCount, int64_t frames, int32_t rate) : sampleRate(rate) {
    Resize(channelCount, frames);
}

void AudioBus::Resize(int16_t n, int64_t frames) {
    // Counts outside 0..kMaxChannels are clamped, so 9 becomes 8 and -1 becomes 0.
    n = std::clamp<int16_t>(n, 0, kMaxChannels);
    const int64_t current = Frames();
    if (channels < n) {
        for (int c = 0; c < n; ++c) {
            // Only missing buffers are created, and they are sized to channel 0's current frame
            // count.
            if (!channel[c]) {
                channel[c] = std::make_unique<Buffer<float>>();
                channel[c]->Reserve(current);
            }
        }
    }
    // Buffers of channels dropped by this call are still reserved to the new size, so raising the
    // count later finds them ready.
    const int reserved = std::max(channels, n);
    for (int c = 0; c < reserved; ++c) channel[c]->Reserve(frames);
    channels = n;
}

void AudioBus::SetFrames(int64_t frames) {
    // Only active channels change size, and the buffers of dropped channels keep theirs.
    for (int c = 0; c < channels; ++c) channel[c]->Resize(frames);
}

int64_t AudioBus::Frames() const {
    // A bus whose first buffer was never created reports zero frames.
    return channel[0] ? channel[0]->size : 0;
}

void AudioBus::Fill(float value) {
    if (channels == 0 || !channel[0]) return;
    // Channel 0's capacity sets how far every channel is filled, and each shorter channel has its
    // size raised to it.
    const int64_t cap = channel[0]->capacity;
    if (cap <= 0) return;
    for (int c = 0; c < channels; ++c) {
        Buffer<float>& b = *channel[c];
        b.Reserve(cap);
        if (b.size < cap) b.size = cap;
        // All zero bits represent 0.0f, so memset gives the same result as the fill loop for
        // silence.
        if (value == 0.0f) {
            std::memset(b.data, 0, static_cast<size_t>(cap) * sizeof(float));
        } else {
            std::fill(b.data, b.data + cap, value);
        }
    }
}

void AudioBus::CopyFrom(const AudioBus& src) {
    const int64_t frames = src.Frames();
    Resize(src.channels, frames);
    SetFrames(frames);
    sampleRate = src.sampleRate;
    for (int c = 0; c < src.channels; ++c) {
        // A zero-frame source copies no samples, but the channel count, rate and silent flag still
        // follow the source.
        if (frames > 0) std::memcpy(Samples(c), src.Samples(c), static_cast<size_t>(frames) * sizeof(float));
    }
    silent = src.silent;
}

// Up/down-mix by the layouts 1 = mono, 2 = L R, 4 = L R SL SR, 6 = L R SL SR C LFE.
// The first matching row wins; widths without a row add nothing.
void AudioBus::MixFrom(const AudioBus& src) {
    // The result stays silent only if both buses were silent.
    silent = silent && src.silent;
    const int64_t f = src.Frames();
    const int n = channels;
    const int s = src.channels;
    // The channel count is kept and only the frame capacity grows to the source's length.
    Resize(channels, f);
    if (n == 0 || s == 0 || f <= 0) return;

    auto d = [this](int c) { return channel[c]->data; };
    auto x = [&src](int c) { return src.channel[c]->data; };
    auto addTo = [f](float* dst, const float* in) {
        for (int64_t i = 0; i < f; ++i) dst[i] += in[i];
    };

    if (n == s) {
        // Equal widths add channel by channel.
        for (int c = 0; c < n; ++c) addTo(d(c), x(c));
    } else if (n == 2 && s == 1) {
        addTo(d(0), x(0));
        addTo(d(1), x(0));
    } else if (n == 4 && s == 2) {
        addTo(d(0), x(0));
        addTo(d(1), x(1));
    } else if (n == 4 && (s == 1 || s == 3)) {
        addTo(d(0), x(0));
        addTo(d(1), x(0));
    } else if (n == 6 && s == 4) {
        for (int c = 0; c < 4; ++c) addTo(d(c), x(c));
    } else if (n == 6 && s == 2) {
        addTo(d(0), x(0));
        addTo(d(1), x(1));
    } else if (n == 6 && (s == 1 || s == 3 || s == 5)) {
        // An odd-width source sends only its first channel into index 4, the centre of the
        // six-channel layout.
        addTo(d(4), x(0));
    } else if (n > s) {
        // 3, 5, 7 and 8 channel up-mixes have no layout: nothing is added.
    } else if (s == 2 && n == 1) {
        float* o = d(0);
        const float *l = x(0), *r = x(1);
        // Stereo to mono averages the two channels, so L = 1 and R = 0 add 0.5.
        for (int64_t i = 0; i < f; ++i) o[i] += 0.5f * (l[i] + r[i]);
    } else if (s == 4 && n == 1) {
        float* o = d(0);
        const float *a = x(0), *b = x(1), *c = x(2), *e = x(3);
        for (int64_t i = 0; i < f; ++i) o[i] += 0.25f * (a[i] + b[i] + c[i] + e[i]);
    } else if (s == 4 && (n == 2 || n == 3)) {
        float *o0 = d(0), *o1 = d(1);
        const float *l = x(0), *r = x(1), *sl = x(2), *sr = x(3);
        for (int64_t i = 0; i < f; ++i) {
            // Each side of the output takes the average of its front and surround channel.
            o0[i] += 0.5f * (l[i] + sl[i]);
            o1[i] += 0.5f * (r[i] + sr[i]);
        }
    } else if (s >= 5) {
        // Six-channel rows; narrower odd layouts never reach here because s > n >= 1 and s != 2, 4.
        const float *l = x(0), *r = x(1), *sl = x(2), *sr = x(3), *ctr = x(4);
        if (n == 1) {
            float* o = d(0);
            for (int64_t i = 0; i < f; ++i)
                o[i] += kDownmixCentre * (l[i] + r[i]) + ctr[i] + 0.5f * (sl[i] + sr[i]);
        } else if (n == 2) {
            float *o0 = d(0), *o1 = d(1);
            for (int64_t i = 0; i < f; ++i) {
                // Example: l = 0.2, ctr = 0.4, sl = 0 adds 0.2 + 0.7071 * 0.4 = 0.48284 to the
                // left output.
                o0[i] += kDownmixCentre * (ctr[i] + sl[i]) + l[i];
                o1[i] += kDownmixCentre * (ctr[i] + sr[i]) + r[i];
            }
        } else if (n <= 5) {
            float *o0 = d(0), *o1 = d(1), *o2 = d(2);
            for (int64_t i = 0; i < f; ++i) {
                o0[i] += kDownmixCentre * ctr[i] + l[i];
                o1[i] += kDownmixCentre * ctr[i] + r[i];
                o2[i] += sl[i];
            }
            // A 3-channel bus has no fourth channel to receive the right surround.
            if (n >= 4) addTo(d(3), sr);
        }
    }
    // A 3-channel source into 1 or 2 channels has no row either; like the wide up-mixes it adds nothing
    // rather than reading channels the source does not have.
}

int64_t AudioBus::Deinterleave(const char* pcm, int64_t byteCount, int32_t bitsPerSample,
                               int16_t channelCount, int64_t frameOffset) {
    // Widths are divided down to whole bytes, and anything outside 1 to 4 bytes per sample is
    // rejected with 0.
    const int32_t bytesPerSample = bitsPerSample / 8;
    if (pcm == nullptr || bytesPerSample <= 0 || bytesPerSample > 4 || channelCount <= 0 ||
        channelCount > kMaxChannels || byteCount <= 0 || frameOffset < 0) {
        return 0;
    }
    const int64_t frameBytes = static_cast<int64_t>(bytesPerSample) * channelCount;
    // A trailing partial frame is ignored. For example, 10 bytes of stereo 16-bit data give 2
    // frames, and 8 bytes are reported as consumed.
    const int64_t frames = byteCount / frameBytes;
    // The bus is sized to end at frameOffset + frames, so a caller can append a chunk after frames
    // it already holds.
    Resize(channelCount, frameOffset + frames);
    SetFrames(frameOffset + frames);
    // The scale is 2^(bits-1) - 1, which is 32767 for 16 bits. A sample of -32768 therefore maps
    // to about -1.00003.
    const float scale = std::ldexp(1.0f, bitsPerSample - 1) - 1.0f;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm);
    if (bytesPerSample == 2) {
        // The common case in a loop the compiler can run on vectors: the same values.
        for (int c = 0; c < channelCount; ++c) {
            float* out = channel[c]->data + frameOffset;
            const uint8_t* in = bytes + c * 2;
            for (int64_t f = 0; f < frames; ++f) {
                const uint8_t* p = in + f * frameBytes;
                // The two bytes are read low byte first. The cast to int16_t restores the sign.
                const auto v = static_cast<int16_t>(p[0] | p[1] << 8);
                out[f] = static_cast<float>(v) / scale;
            }
        }
        return frames * frameBytes;
    }
    // Other widths are read frame by frame, with the lowest byte first.
    for (int64_t f = 0; f < frames; ++f) {
        const uint8_t* frame = bytes + f * frameBytes;
        for (int c = 0; c < channelCount; ++c) {
            const uint8_t* p = frame + c * bytesPerSample;
            uint32_t v = p[0];
            for (int b = 1; b < bytesPerSample; ++b) {
                v |= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[b])) * (1 << (8 * b)));
            }
            channel[c]->data[f + frameOffset] = static_cast<float>(static_cast<int32_t>(v)) / scale;
        }
    }
    return frames * frameBytes;
}

int64_t AudioBus::Interleave16(char* out, int64_t* outBytes) const {
    const int64_t frames = Frames();
    // Passing a null buffer only reports the size needed, which is channels * 2 * frames bytes.
    if (outBytes != nullptr) *outBytes = static_cast<int64_t>(channels) * 2 * frames;
    if (out == nullptr) return 0;
    auto* dst = reinterpret_cast<uint8_t*>(out);
    const auto toSample = [](float v) {
        if (std::isnan(v)) v = 0.0f;  // NaN has no integer value; treat it as silence
        // The value is clamped, then scaled by 32767 and truncated, so 0.5 becomes 16383.
        return static_cast<int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    };
    bool whole = true;
    // The fast path is used only when every channel holds at least Frames() samples.
    for (int c = 0; c < channels; ++c) whole = whole && channel[c]->capacity >= frames;
    if (whole) {
        // Channel by channel in a loop the compiler can run on vectors: the same bytes.
        const int64_t frameBytes = int64_t{channels} * 2;
        for (int c = 0; c < channels; ++c) {
            const float* in = channel[c]->data;
            uint8_t* o = dst + c * 2;
            for (int64_t f = 0; f < frames; ++f) {
                const auto sample = static_cast<uint16_t>(toSample(in[f]));
                o[f * frameBytes] = static_cast<uint8_t>(sample & 0xFF);
                o[f * frameBytes + 1] = static_cast<uint8_t>(sample >> 8);
            }
        }
        return frames;
    }
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // A channel with less capacity than the frame being read contributes silence for that
            // frame.
            const int16_t sample = toSample(channel[c]->capacity > f ? channel[c]->data[f] : 0.0f);
            *dst++ = static_cast<uint8_t>(sample & 0xFF);
            *dst++ = static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF);
        }
    }
    return frames;
}

}  // namespace kelvane
