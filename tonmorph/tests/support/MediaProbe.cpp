/*
 * Reads a written file back through FFmpeg, taking its best audio stream. It fills MediaInfo with
 * the container, codec, rate, channel count and duration, then decodes every packet of that
 * stream. Each decoded frame is converted by swresample to interleaved signed 16-bit audio at the
 * same rate and layout, and appended to samples. The probe returns a default MediaInfo with opened
 * false if the file fails to open or has no audio stream. Once a stream is found, opened is true
 * even when the decoder or converter fails to start, and samples then stays empty.
 */
#include "tonmorph/tests/support/MediaProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace kelvane::testkit {

namespace {

// room counts the output frames that swresample can give for this input plus what it holds
// buffered. The chunk is sized for room frames, but only the n frames actually converted are kept:
// with room 1024 and 2 channels the chunk holds 2048 values, and n = 1000 appends 2000 of them. A
// null frame flushes the buffered samples.
void AppendConverted(SwrContext* swr, const AVFrame* frame, int channels, std::vector<int16_t>& out) {
    const int room = swr_get_out_samples(swr, frame ? frame->nb_samples : 0);
    if (room <= 0) return;
    std::vector<int16_t> chunk(static_cast<size_t>(room) * channels);
    uint8_t* dst = reinterpret_cast<uint8_t*>(chunk.data());
    const int n =
        swr_convert(swr, &dst, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                    frame ? frame->nb_samples : 0);
    if (n > 0) out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<size_t>(n) * channels);
}

}  // namespace

MediaInfo ProbeMedia(const std::string& path) {
    MediaInfo info;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return info;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return info;
    }
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return info;
    }
    AVStream* stream = format->streams[index];
    info.opened = true;
    info.container = format->iformat->name;
    info.codec = avcodec_get_name(stream->codecpar->codec_id);
    info.sampleRate = stream->codecpar->sample_rate;
    info.channels = stream->codecpar->ch_layout.nb_channels;
    // The duration is in AV_TIME_BASE units; an unknown or zero duration gives 0.0.
    info.durationSeconds = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0.0;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    SwrContext* swr = nullptr;
    // The converter is only set up if the decoder opened, and decoding only runs if all three
    // steps succeed.
    if (avcodec_open2(decoder, codec, nullptr) >= 0 &&
        swr_alloc_set_opts2(&swr, &decoder->ch_layout, AV_SAMPLE_FMT_S16, decoder->sample_rate,
                            &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0,
                            nullptr) >= 0 &&
        swr_init(swr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Takes every frame the decoder has ready; the loop ends when it needs more input or is
        // finished.
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                AppendConverted(swr, frame, info.channels, info.samples);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // Packets from other streams are skipped, and a packet the decoder refuses is dropped.
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        // The null packet makes the decoder give up its delayed frames, and the null frame that
        // follows flushes what swresample still holds.
        avcodec_send_packet(decoder, nullptr);
        drain();
        AppendConverted(swr, nullptr, info.channels, info.samples);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    // Runs on every path after a stream was found; swr may still be null here.
    swr_free(&swr);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return info;
}

}  // namespace kelvane::testkit
