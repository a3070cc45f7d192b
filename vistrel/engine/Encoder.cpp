/*
 * Wraps FFmpeg to write one file. open builds the muxer context, configures an H.264 stream, an
 * AAC stream or both, opens the file and writes the header. writeVideoFrame converts BGRA frames
 * to YUV 4:2:0 with swscale and encodes them; writeAudioFrame encodes ready-made audio frames.
 * Each drain loop pulls every ready packet from its codec and hands it to writePacket, which holds
 * writeLock_ around the interleaved write. finish flushes both encoders, writes the trailer and
 * frees everything. Video timestamps come from the capture clock, audio timestamps from a running
 * sample count.
 */
#include "vistrel/engine/Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "vistrel/engine/Log.h"

namespace vistrel {

namespace {

// These ask for a key frame at least every 30 frames and at most three B-frames between reference
// frames.
constexpr int kGroupOfPictures = 30;
constexpr int kMaxBFrames = 3;
constexpr int kHighProfile = 100;
// The byte alignment passed to av_frame_get_buffer for the frame planes.
constexpr int kFrameAlignment = 32;

// The requested rate if the encoder lists it, else 44100, else 48000, else its first; 0 when it
// lists none.
int ChooseSampleRate(const AVCodec* codec, int requested) {
    const int* rates = codec->supported_samplerates;
    if (rates == nullptr || rates[0] == 0) return 0;
    auto listed = [rates](int rate) {
        for (const int* r = rates; *r != 0; ++r)
            if (*r == rate) return true;
        return false;
    };
    // A request for 22050 on an encoder that lists 96000, 48000 and 44100 gets 44100.
    if (listed(requested)) return requested;
    if (listed(44100)) return 44100;
    if (listed(48000)) return 48000;
    return rates[0];
}

// EAGAIN means the codec wants more input, and EOF means it is fully flushed. Both end a drain
// loop without error.
bool IsEndOfPackets(int result) {
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

}  // namespace

Encoder::Encoder() = default;

// Destruction does what finish does, so an opened file still gets its trailer.
Encoder::~Encoder() {
    finish();
}

int Encoder::open(const std::string& path, bool hasVideo, bool hasAudio, int frameRate, int width, int height,
                  int64_t bitRate, int sampleRate) {
    finish();  // a prepared-twice recorder opens again

    // The container is chosen from the file name's extension.
    if (avformat_alloc_output_context2(&output_, nullptr, nullptr, path.c_str()) < 0 || output_ == nullptr) {
        output_ = nullptr;
        writeLog("Encoder", __LINE__, "Could not create output context\n");
        return kEncoderNoOutputContext;
    }
    if (hasVideo && configureVideo(frameRate, width, height, bitRate) < 0) {
        writeLog("Encoder", __LINE__, "Configure video encoder error\n");
        // Each failure path calls finish. With opened_ still false, finish skips the flush and the
        // trailer and only frees what was allocated so far.
        finish();
        return kEncoderVideoConfigFailed;
    }
    if (hasAudio && configureAudio(sampleRate) < 0) {
        writeLog("Encoder", __LINE__, "Configure audio encoder error\n");
        finish();
        return kEncoderAudioConfigFailed;
    }

    // Logs the stream layout through FFmpeg's logging and writes nothing to the file.
    av_dump_format(output_, 0, path.c_str(), 1);

    // Formats flagged AVFMT_NOFILE do their own I/O, so no file handle is opened for them.
    if (!(output_->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        writeLog("Encoder", __LINE__, "Could not open '%s'\n", path.c_str());
        finish();
        return kEncoderCannotOpenFile;
    }
    if (avformat_write_header(output_, nullptr) < 0) {
        writeLog("Encoder", __LINE__, "Error occurred when opening output file\n");
        finish();
        return kEncoderCannotOpenFile;
    }
    // Only from here on does finish flush the encoders and write a trailer.
    opened_ = true;
    resetCounters();
    return 0;
}

int Encoder::configureVideo(int frameRate, int width, int height, int64_t bitRate) {
    // Tries libx264 by name first, then any H.264 encoder.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        writeLog("Encoder", __LINE__, "Codec not found\n");
        return -1;
    }
    videoStream_ = avformat_new_stream(output_, nullptr);
    // A failed new stream also leaves videoCodec_ null, so one check covers both.
    videoCodec_ = videoStream_ ? avcodec_alloc_context3(codec) : nullptr;
    if (videoCodec_ == nullptr) {
        writeLog("Encoder", __LINE__, "Could not allocate video codec context\n");
        return -1;
    }
    videoStream_->id = 0;

    AVCodecContext* c = videoCodec_;
    c->codec_id = codec->id;
    c->bit_rate = bitRate;
    c->width = width;
    c->height = height;
    // A frame rate of 0 or less falls back to 30, which gives a 1/30 time base.
    c->time_base = AVRational{1, frameRate > 0 ? frameRate : 30};
    c->framerate = AVRational{c->time_base.den, 1};
    videoStream_->time_base = c->time_base;
    c->gop_size = kGroupOfPictures;
    c->max_b_frames = kMaxBFrames;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->profile = kHighProfile;
    // preset and tune are encoder-private options, so they are set only when the codec has a
    // private context.
    if (c->priv_data != nullptr) {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    }
    // Containers that want global headers get the codec's parameter sets once in extradata rather
    // than in the stream.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    // crf is passed as an open option, and the dictionary is freed whether or not the codec used
    // it.
    av_dict_set(&options, "crf", "22", 0);
    const int opened = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        writeLog("Encoder", __LINE__, "Could not open codec\n");
        return -1;
    }
    // Copies the opened codec's parameters into the stream so the header can describe it.
    if (avcodec_parameters_from_context(videoStream_->codecpar, c) < 0) {
        writeLog("Encoder", __LINE__, "Could not copy the stream parameters\n");
        return -1;
    }

    videoFrame_ = av_frame_alloc();
    if (videoFrame_ == nullptr) {
        writeLog("Encoder", __LINE__, "Could not allocate video frame\n");
        return -1;
    }
    videoFrame_->format = AV_PIX_FMT_YUV420P;
    videoFrame_->width = width;
    videoFrame_->height = height;
    if (av_frame_get_buffer(videoFrame_, kFrameAlignment) < 0) {
        writeLog("Encoder", __LINE__, "Could not allocate video frame\n");
        return -1;
    }
    // Input and output have the same size; only the pixel format changes, from BGRA to YUV 4:2:0.
    converter_ = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, 0, nullptr,
                                nullptr, nullptr);
    if (converter_ == nullptr) {
        writeLog("Encoder", __LINE__, "Could not create the colour converter\n");
        return -1;
    }
    // Kept for the source stride (width x 4) and the row count in writeVideoFrame.
    width_ = width;
    height_ = height;
    return 0;
}

int Encoder::configureAudio(int sampleRate) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        writeLog("Encoder", __LINE__, "Codec not found\n");
        return -1;
    }
    audioStream_ = avformat_new_stream(output_, nullptr);
    audioCodec_ = audioStream_ ? avcodec_alloc_context3(codec) : nullptr;
    if (audioCodec_ == nullptr) {
        writeLog("Encoder", __LINE__, "Could not allocate audio codec context\n");
        return -1;
    }
    audioStream_->id = 1;

    const int rate = ChooseSampleRate(codec, sampleRate);
    if (rate == 0) {
        writeLog("Encoder", __LINE__, "Could not find sample rate\n");
        return -1;
    }
    AVCodecContext* c = audioCodec_;
    c->codec_id = codec->id;
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    // Uses the first format the encoder lists, else planar float. Frames passed to writeAudioFrame
    // must match it.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = rate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->time_base = AVRational{1, rate};
    audioStream_->time_base = c->time_base;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (avcodec_open2(c, codec, nullptr) < 0) {
        writeLog("Encoder", __LINE__, "Could not open audio codec\n");
        return -1;
    }
    if (avcodec_parameters_from_context(audioStream_->codecpar, c) < 0) {
        writeLog("Encoder", __LINE__, "Could not copy the stream parameters\n");
        return -1;
    }
    return 0;
}

void Encoder::resetCounters() {
    lastVideoTimestampMs_ = 0;
    // The -1 lets a first frame at timestamp 0 (pts 0) pass the repeat check.
    lastVideoPts_ = -1;
    audioSamples_ = 0;
    // Packets survive repeated calls; only finish frees them.
    if (videoPacket_ == nullptr) videoPacket_ = av_packet_alloc();
    if (audioPacket_ == nullptr) audioPacket_ = av_packet_alloc();
}

int Encoder::writePacket(AVPacket* packet) {
    std::lock_guard<std::mutex> lock(writeLock_);
    return av_interleaved_write_frame(output_, packet);  // takes the packet's data, leaves it blank
}

int Encoder::writeVideoFrame(const uint8_t* bgraBuffer, int64_t timestampMs) {
    if (!opened_ || videoCodec_ == nullptr || videoPacket_ == nullptr || bgraBuffer == nullptr)
        return AVERROR(EINVAL);

    // The capture time in the stream's time base as the muxer fixed it when the header was
    // written (truncated, in integers so 10 ms at 1/1000 is exactly 10).
    const int64_t pts =
        av_rescale_q_rnd(timestampMs, AVRational{1, 1000}, videoStream_->time_base, AV_ROUND_DOWN);
    // At a 1/30 time base, 10 ms rescales to 0 and 40 ms to 1, so a frame at 20 ms that follows
    // one at 10 ms gets pts 0 again and is skipped.
    if (pts <= lastVideoPts_) return 0;  // a coarse time base: the muxer would refuse a repeated pts

    // The encoder may still reference the buffers of the last frame sent. This gives videoFrame_
    // writable buffers before they are overwritten.
    int result = av_frame_make_writable(videoFrame_);
    if (result < 0) return result;
    // The input is packed, so there is one plane with a stride of width x 4.
    const uint8_t* const source[4] = {bgraBuffer, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {width_ * 4, 0, 0, 0};
    result =
        sws_scale(converter_, source, sourceStride, 0, height_, videoFrame_->data, videoFrame_->linesize);
    if (result < 0) return result;

    videoFrame_->pts = pts;
    result = avcodec_send_frame(videoCodec_, videoFrame_);
    if (result < 0) return result;
    // These are recorded only after the encoder accepts the frame, so a refused frame does not use
    // up its pts.
    lastVideoPts_ = pts;
    lastVideoTimestampMs_ = timestampMs;
    return drainVideo();
}

int Encoder::drainVideo() {
    for (;;) {
        const int received = avcodec_receive_packet(videoCodec_, videoPacket_);
        if (IsEndOfPackets(received)) return 0;
        if (received < 0) return received;
        // The packet is tagged with its stream's index before the muxer sees it.
        videoPacket_->stream_index = videoStream_->index;
        const int written = writePacket(videoPacket_);
        // The packet is reused by the next receive, so it is unreferenced after every write.
        av_packet_unref(videoPacket_);
        if (written < 0) return written;
    }
}

int Encoder::writeAudioFrame(const AVFrame* frame) {
    if (!opened_ || audioCodec_ == nullptr || audioPacket_ == nullptr || frame == nullptr) {
        writeLog("Encoder", __LINE__, "Failed to encode audio!\n");
        return -1;
    }
    // Any send or drain error becomes -1; the FFmpeg code itself is not kept.
    if (avcodec_send_frame(audioCodec_, frame) < 0 || drainAudio() < 0) {
        writeLog("Encoder", __LINE__, "Failed to encode audio!\n");
        return -1;
    }
    return 1;
}

int Encoder::drainAudio() {
    for (;;) {
        const int received = avcodec_receive_packet(audioCodec_, audioPacket_);
        if (IsEndOfPackets(received)) return 0;
        if (received < 0) return received;
        // Audio time is the count of samples encoded, in the codec's 1/rate, carried over to the
        // stream's time base (which some containers change, e.g. to 1/1000).
        audioPacket_->stream_index = audioStream_->index;
        // The encoder's own timestamps are overwritten. With a frame size of 1024 at 48000 Hz, the
        // third packet gets pts 2048 in 1/48000, which a 1/1000 stream rounds to 43.
        audioPacket_->pts = audioSamples_;
        audioPacket_->dts = audioSamples_;
        audioPacket_->duration = audioCodec_->frame_size;
        av_packet_rescale_ts(audioPacket_, audioCodec_->time_base, audioStream_->time_base);
        audioSamples_ += audioCodec_->frame_size;
        const int written = writePacket(audioPacket_);
        av_packet_unref(audioPacket_);
        if (written < 0) return written;
    }
}

void Encoder::finish() {
    if (opened_) {
        // Frames the encoders still hold (B-frames, AAC's look-ahead) belong in the file.
        if (videoCodec_ != nullptr && avcodec_send_frame(videoCodec_, nullptr) >= 0) drainVideo();
        if (audioCodec_ != nullptr && avcodec_send_frame(audioCodec_, nullptr) >= 0) drainAudio();
        std::lock_guard<std::mutex> lock(writeLock_);
        // The trailer is written under the same lock as the packet writes.
        av_write_trailer(output_);
    }
    // Everything below runs whether or not the file was opened. Each free call accepts null and
    // leaves its pointer null, which lets finish run twice.
    opened_ = false;
    avcodec_free_context(&videoCodec_);
    avcodec_free_context(&audioCodec_);
    av_frame_free(&videoFrame_);
    av_packet_free(&videoPacket_);
    av_packet_free(&audioPacket_);
    sws_freeContext(converter_);
    converter_ = nullptr;
    if (output_ != nullptr) {
        // The file handle is closed only for formats that opened one.
        if (!(output_->oformat->flags & AVFMT_NOFILE)) avio_closep(&output_->pb);
        avformat_free_context(output_);
        output_ = nullptr;
    }
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    width_ = 0;
    height_ = 0;
}

}  // namespace vistrel
