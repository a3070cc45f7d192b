/*
 * Converts one capture source's planar chunks into the encoder's sample format, channel layout and
 * rate with libswresample, and appends each converted block to an audio FIFO sized for one output
 * frame. init must run before convert. It sets up the resampler, a reusable output frame of
 * outSamples_ samples and the FIFO. release frees all three, and it also runs at the start of init
 * and in the destructor. convert writes what swresample returns, then pulls any whole output
 * frames it still holds, and publishes the remainder in bufferedOutput_ for the thread that drains
 * the FIFO.
 */
#include "vistrel/engine/SourceResampler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace vistrel {

namespace {

// The chunk's bytes per sample come from this choice, so a bit depth that falls to the default is
// read as 16-bit samples.
AVSampleFormat PlanarFormatForBits(int bits) {
    switch (bits) {
        case 32:
            return AV_SAMPLE_FMT_S32P;
        case 64:
            return AV_SAMPLE_FMT_S64P;
        default:
            return AV_SAMPLE_FMT_S16P;  // 16 bits, and anything else taken as 16
    }
}

}  // namespace

SourceResampler::~SourceResampler() {
    release();
}

int SourceResampler::init(const CaptureFormat& input, const AVCodecContext* encoder) {
    // Freeing first lets init run again on the same object; a failure further down keeps what was
    // already allocated until the next release or the destructor.
    release();
    if (input.channels <= 0 || input.sampleRate <= 0 || encoder->sample_rate <= 0) return AVERROR(EINVAL);
    const AVSampleFormat inputFormat = PlanarFormatForBits(input.bitsPerSample);
    // Encoders that report no fixed frame size (0) get chunks of 1024 frames.
    inputSamples_ = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    inputChannels_ = input.channels;
    bytesPerSample_ = av_get_bytes_per_sample(inputFormat);

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, input.channels);
    AVChannelLayout outputLayout = encoder->ch_layout;  // the call takes it by a non-const pointer, read only
    int result = swr_alloc_set_opts2(&swr_, &outputLayout, encoder->sample_fmt, encoder->sample_rate,
                                     &inputLayout, inputFormat, input.sampleRate, 0, nullptr);
    // The resampler keeps its own copy of the layout, so the local one is freed here whether or
    // not the allocation succeeded.
    av_channel_layout_uninit(&inputLayout);
    if (result < 0) return result;
    if ((result = swr_init(swr_)) < 0) return result;

    // Output room for one input chunk, rounded up: 1024 frames from 44100 Hz into 48000 Hz give
    // 1024 × 48000 / 44100 ≈ 1114.56, so 1115.
    outSamples_ =
        static_cast<int>(av_rescale_rnd(inputSamples_, encoder->sample_rate, input.sampleRate, AV_ROUND_UP));
    output_ = av_frame_alloc();
    if (output_ == nullptr) return AVERROR(ENOMEM);
    output_->format = encoder->sample_fmt;
    output_->sample_rate = encoder->sample_rate;
    output_->nb_samples = outSamples_;
    if ((result = av_channel_layout_copy(&output_->ch_layout, &encoder->ch_layout)) < 0) return result;
    if ((result = av_frame_get_buffer(output_, 0)) < 0) return result;
    fifo_ = av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, outSamples_);
    if (fifo_ == nullptr) return AVERROR(ENOMEM);
    bufferedOutput_.store(0);
    return 0;
}

int SourceResampler::convert(const uint8_t* planarChunk, int64_t bytes) {
    if (swr_ == nullptr) return AVERROR(EINVAL);
    // The chunk is the input frame's buffer for this call: one block per channel.
    const uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    // Each channel's block is a whole chunk long, so the planes sit at fixed offsets even when
    // `bytes` is short: 1024 frames of 16-bit samples put channel 1 at byte 2048.
    const int64_t planeBytes = static_cast<int64_t>(inputSamples_) * bytesPerSample_;
    const int channels = std::min(inputChannels_, AV_NUM_DATA_POINTERS);
    for (int c = 0; c < channels; ++c) planes[c] = planarChunk + c * planeBytes;
    // Samples per channel come from the byte count, capped at one chunk: 4096 bytes of 16-bit
    // stereo give 4096 / (2 × 2) = 1024.
    const int samples =
        static_cast<int>(std::min<int64_t>(bytes / (bytesPerSample_ * inputChannels_), inputSamples_));
    int converted = swr_convert(swr_, output_->data, outSamples_, planes, samples);
    if (converted < 0) return converted;
    int total = converted;
    if (converted > 0 &&
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(output_->data), converted) < converted)
        return AVERROR(ENOMEM);
    // Output the resampler held back is taken as soon as a whole output frame of it is
    // there. An empty input (not a null one) asks for it without ending the stream.
    while (swr_get_out_samples(swr_, 0) >= outSamples_) {
        converted = swr_convert(swr_, output_->data, outSamples_, planes, 0);
        if (converted <= 0) break;
        if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(output_->data), converted) < converted) break;
        total += converted;
    }
    // A negative report is stored as 0, so the drain thread never reads a negative amount held
    // back.
    bufferedOutput_.store(std::max(swr_get_out_samples(swr_, 0), 0));
    return total;
}

void SourceResampler::release() {
    swr_free(&swr_);
    av_frame_free(&output_);
    if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    bufferedOutput_.store(0);
}

}  // namespace vistrel
