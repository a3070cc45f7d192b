/*
 * Turns interleaved signed 16-bit PCM into an encoded file through FFmpeg, choosing the container
 * and codec from the path. Open builds the muxer, encoder, sample-format converter, fifo and
 * frames and writes the header. Write stores bytes in `pending` and converts each whole
 * 1024-sample chunk into the fifo. EncodeQueued then cuts that fifo into frames of the encoder's
 * own size and EncodeFrame muxes the packets. The first failure is kept in `status` and stops
 * further encoding, and Close flushes every stage, writes the trailer, frees everything and
 * deletes the file if anything failed.
 */
#include "tonmorph/io/FFmpegFileWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "tonmorph/io/ErrorCode.h"
#include "tonmorph/io/ResultCodes.h"

namespace kelvane::io {

namespace {

// Prints to standard output and flushes at once, so the message is out even if the process ends
// soon after.
void Say(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
}

}  // namespace

FFmpegFileWriter::FFmpegFileWriter() {
    pending.Reserve(kInitialPendingBytes);
}

FFmpegFileWriter::~FFmpegFileWriter() {
    Close();
}

int32_t FFmpegFileWriter::Open(const char* path, int32_t sampleRate, int16_t bitsPerSample,
                               int16_t channels) {
    // Reopening first completes and releases any file still open; `status` is reset only after
    // that, so a failure of the old file is reported by its own Close.
    Close();
    status = 0;
    outputPath.clear();
    if (path == nullptr || sampleRate <= 0 || bitsPerSample != 16 || channels < 1 || channels > 8)
        return kFailed;

    int r = avformat_alloc_output_context2(&output, nullptr, nullptr, path);
    if (r < 0 || output == nullptr) {
        output = nullptr;
        // A null context without a negative code still returns a negative result.
        return r < 0 ? r : -1;
    }
    if (const AVOutputFormat* guessed = av_guess_format(nullptr, path, nullptr)) output->oformat = guessed;

    const AVCodecID codecId = output->oformat->audio_codec;
    const AVCodec* codec = codecId == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(codecId);
    // For MP3 the LAME encoder is preferred when FFmpeg has it; otherwise the default MP3 encoder
    // found above stays.
    if (codecId == AV_CODEC_ID_MP3) {
        if (const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame")) codec = lame;
    }
    if (codec == nullptr) {
        Say("Codec not found\n");
        Release();
        return kFailed;
    }
    encoder = avcodec_alloc_context3(codec);
    AVStream* stream = encoder ? avformat_new_stream(output, nullptr) : nullptr;
    if (encoder == nullptr || stream == nullptr) {
        Say("Could not allocate audio codec context\n");
        Release();
        return kFailed;
    }
    stream->index = 0;
    stream->id = 0;

    // The first format the encoder lists is used, or S16 when it lists none; the resampler
    // converts into it.
    const AVSampleFormat sampleFormat = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    encoder->codec_id = codecId;
    encoder->codec_type = AVMEDIA_TYPE_AUDIO;
    encoder->sample_fmt = sampleFormat;
    encoder->sample_rate = sampleRate;
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = static_cast<int64_t>(channels) * bitsPerSample * sampleRate / 8;
    encoder->time_base = AVRational{1, sampleRate};
    stream->time_base = AVRational{1, sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (avcodec_open2(encoder, codec, nullptr) < 0) {
        Say("Could not open audio codec\n");
        Release();
        return kFailed;
    }
    if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
        Say("Could not copy the stream parameters\n");
        Release();
        return kFailed;
    }
    av_dump_format(output, 0, path, 1);

    // Formats flagged AVFMT_NOFILE do their own output, so no AVIO context is opened for them.
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&output->pb, path, AVIO_FLAG_WRITE);
        if (r < 0) {
            std::printf("Could not open '%s'\n", path);
            std::fflush(stdout);
            Release();
            return ReduceError16(r);
        }
    }
    if (avformat_write_header(output, nullptr) < 0) {
        Say("Error occurred when opening output file\n");
        Release();
        // Release leaves `outputPath` alone, so setting it here lets RemovePartialFile delete the
        // file avio_open has just created.
        outputPath = path;
        RemovePartialFile();  // the file holds nothing usable (a regular file only: never a device)
        return kFailed;
    }

    // The path is recorded only now, so failures before the header leave `outputPath` empty and
    // RemovePartialFile deletes nothing.
    outputPath = path;
    packetsWritten = 0;
    samplesSent = 0;
    pending.Resize(0);
    // An encoder reporting no fixed frame size (0) gets frames of 1024 samples.
    encoderFrameSize = encoder->frame_size < 1 ? static_cast<int32_t>(kChunkSamples) : encoder->frame_size;
    // Bytes of one packed input chunk: for 2 channels, 1024 × 2 × 2 = 4096.
    inputFrameBytes = av_samples_get_buffer_size(nullptr, channels, kChunkSamples, AV_SAMPLE_FMT_S16, 1);

    packet = av_packet_alloc();
    inputFrame = av_frame_alloc();
    encoderFrame = av_frame_alloc();
    bool ok = packet && inputFrame && encoderFrame;
    if (ok) {
        inputFrame->nb_samples = kChunkSamples;
        inputFrame->format = AV_SAMPLE_FMT_S16;
        inputFrame->sample_rate = sampleRate;
        av_channel_layout_default(&inputFrame->ch_layout, channels);
        encoderFrame->nb_samples = encoderFrameSize;
        encoderFrame->format = sampleFormat;
        encoderFrame->sample_rate = sampleRate;
        av_channel_layout_default(&encoderFrame->ch_layout, channels);
        ok = av_frame_get_buffer(inputFrame, 1) >= 0 && av_frame_get_buffer(encoderFrame, 0) >= 0;
    }
    // Input and output rates are equal, so one chunk yields about 1024 converted samples, and
    // twice that leaves room for what the resampler holds back.
    convertedCapacity = static_cast<int32_t>(kChunkSamples) * 2;
    ok = ok && av_samples_alloc_array_and_samples(&converted, nullptr, channels, convertedCapacity,
                                                  sampleFormat, 0) >= 0;
    // `ok` carries every earlier allocation failure, so a null fifo covers all of them in one
    // branch.
    fifo = ok ? av_audio_fifo_alloc(sampleFormat, channels, encoderFrameSize + convertedCapacity) : nullptr;
    if (fifo == nullptr) {
        Release();
        RemovePartialFile();
        return kFailed;
    }

    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    // Only the sample format changes; the layout and rate are the same on both sides.
    r = swr_alloc_set_opts2(&resampler, &layout, sampleFormat, sampleRate, &layout, AV_SAMPLE_FMT_S16,
                            sampleRate, 0, nullptr);
    if (r >= 0) r = swr_init(resampler);
    av_channel_layout_uninit(&layout);
    if (r < 0) {
        Say("Init exception\n");
        Release();
        RemovePartialFile();
        return ReduceError16(r);
    }
    return 0;
}

int64_t FFmpegFileWriter::Write(const char* bytes, int64_t count) {
    if (output == nullptr) return kFailed;
    if (status < 0) return status;  // the file is lost already: nothing more is encoded
    if (bytes == nullptr || count <= 0) return 0;
    // An append that fails is recorded as an out-of-memory failure, which stops all later writes.
    if (!pending.Append(bytes, count)) return Fail(AVERROR(ENOMEM));
    int64_t offset = 0;
    int32_t result = 0;
    // Trace with 2 channels: 5000 pending bytes give one 4096-byte chunk, and the 904 left over
    // wait for the next Write or for Close.
    while (pending.size - offset >= inputFrameBytes) {
        std::memcpy(inputFrame->data[0], pending.data + offset, static_cast<size_t>(inputFrameBytes));
        result = ConvertAndQueue(inputFrame);
        if (result >= 0) result = EncodeQueued(false);
        offset += inputFrameBytes;
        if (result < 0) break;
    }
    // The bytes of a chunk that failed are dropped too, since `offset` has already passed them.
    pending.ReadFront(nullptr, offset);
    return result < 0 ? Fail(result) : count;
}

int32_t FFmpegFileWriter::Fail(int32_t code) {
    // Only the first failure is kept; a non-negative code still becomes -1 so that the status is
    // always negative.
    if (status >= 0) status = code < 0 ? code : -1;
    return status;
}

// The AVIO context keeps the error of a failed buffered write, which otherwise shows up only
// later.
int32_t FFmpegFileWriter::OutputError() const {
    return output != nullptr && output->pb != nullptr && output->pb->error < 0 ? output->pb->error : 0;
}

void FFmpegFileWriter::RemovePartialFile() {
    // Only a file this writer created is removed, and never anything but a regular file (a device
    // such as /dev/full, or a pipe, stays).
    struct stat info {};
    // lstat does not follow links, so a symbolic link is not a regular file here and stays.
    if (!outputPath.empty() && ::lstat(outputPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::remove(outputPath.c_str());
    }
    outputPath.clear();
}

int32_t FFmpegFileWriter::ConvertAndQueue(const AVFrame* frame) {
    // A null frame gives the resampler no input, which makes it return the samples it still holds.
    const uint8_t** in = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
    const int inSamples = frame ? frame->nb_samples : 0;
    const int n = swr_convert(resampler, converted, convertedCapacity, in, inSamples);
    if (n <= 0) return n;
    const int written = av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), n);
    // A fifo that takes fewer samples than it was given counts as a failure.
    return written < n ? -1 : n;
}

// Encodes whole encoder frames from the fifo; with flushPartial also the last short one.
int32_t FFmpegFileWriter::EncodeQueued(bool flushPartial) {
    for (;;) {
        const int available = av_audio_fifo_size(fifo);
        if (available <= 0 || (available < encoderFrameSize && !flushPartial)) return 0;
        const int n = available < encoderFrameSize ? available : encoderFrameSize;
        // The encoder may still hold a reference to the last frame's buffer, so the frame is made
        // writable before it is refilled.
        if (av_frame_make_writable(encoderFrame) < 0) return kFailed;
        encoderFrame->nb_samples = n;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(encoderFrame->data), n) < n) return kFailed;
        // The time base is 1/sampleRate, so pts counts samples: frames of 1152 get pts 0, 1152,
        // 2304.
        encoderFrame->pts = samplesSent;
        samplesSent += n;
        const int32_t r = EncodeFrame(encoderFrame);
        if (r < 0) return r;
    }
}

int32_t FFmpegFileWriter::EncodeFrame(const AVFrame* frame) {
    int r = avcodec_send_frame(encoder, frame);
    // After a drain the encoder answers sends with EOF, and that case still goes on to collect the
    // remaining packets.
    if (r < 0 && r != AVERROR_EOF) {
        Say("Failed to encode audio!\n");
        return r;
    }
    AVStream* stream = output->streams[0];
    for (;;) {
        r = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder needs more input and EOF means it is fully drained, so both end
        // this round without error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) {
            Say("Failed to encode audio!\n");
            return r;
        }
        packet->stream_index = 0;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        r = av_write_frame(output, packet);
        av_packet_unref(packet);
        packetsWritten += 1;
        if (r < 0) return r;
        // A write the muxer buffered may have failed underneath it.
        if (const int32_t e = OutputError(); e < 0) return e;
    }
}

void FFmpegFileWriter::Close() {
    if (output == nullptr) return;
    if (status >= 0 && encoder != nullptr && resampler != nullptr && fifo != nullptr &&
        inputFrame != nullptr) {
        // The last partial chunk and everything the encoder still holds belong in the file. After a
        // failed Write `pending` may hold more than one chunk; it is handed over chunk by chunk.
        const int64_t frameBytes = inputFrameBytes / kChunkSamples;
        int64_t offset = 0;
        int32_t r = 0;
        while (r >= 0 && frameBytes > 0 && pending.size - offset >= frameBytes) {
            const int64_t samples = std::min<int64_t>((pending.size - offset) / frameBytes, kChunkSamples);
            std::memcpy(inputFrame->data[0], pending.data + offset,
                        static_cast<size_t>(samples * frameBytes));
            inputFrame->nb_samples = static_cast<int>(samples);
            r = ConvertAndQueue(inputFrame);
            if (r >= 0) r = EncodeQueued(false);
            offset += samples * frameBytes;
        }
        inputFrame->nb_samples = kChunkSamples;
        if (r >= 0) r = ConvertAndQueue(nullptr);
        if (r >= 0) r = EncodeQueued(true);
        // A null frame puts the encoder into draining mode, and the packets it still holds are
        // written.
        if (r >= 0) r = EncodeFrame(nullptr);
        if (r < 0) Fail(r);
        // The trailer is written even after a failure: the muxer frees what it holds there.
        r = av_write_trailer(output);
        if (r < 0) Fail(r);
        if (output->pb != nullptr && !(output->oformat->flags & AVFMT_NOFILE)) {
            // Flushing exposes write errors before the trailer's result is taken as final.
            avio_flush(output->pb);
            if (const int32_t e = OutputError(); e < 0) Fail(e);
        }
    } else if (status < 0) {
        av_write_trailer(output);
    }
    // Release may record a failure that shows only when the file is closed, so `status` is checked
    // after it and that failure deletes the file too.
    Release();
    if (status < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, reason, sizeof reason);
        std::printf("Could not write '%s': %s\n", outputPath.c_str(), reason);
        std::fflush(stdout);
        RemovePartialFile();
    }
    outputPath.clear();
}

void FFmpegFileWriter::Release() {
    av_packet_free(&packet);
    av_frame_free(&inputFrame);
    av_frame_free(&encoderFrame);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
    fifo = nullptr;
    // The samples of all channels lie in one block that the first pointer owns; it is freed before
    // the pointer array.
    if (converted != nullptr) av_freep(&converted[0]);
    av_freep(&converted);
    swr_free(&resampler);
    avcodec_free_context(&encoder);
    if (output != nullptr) {
        if (output->pb != nullptr && !(output->oformat->flags & AVFMT_NOFILE)) {
            // Closing flushes what is still buffered, and the system may report a failure only now.
            if (avio_closep(&output->pb) < 0) Fail(AVERROR(EIO));
        }
        // The output context does not close its AVIO context, which is why `pb` is closed
        // separately first.
        avformat_free_context(output);
        output = nullptr;
    }
    pending.Resize(0);
}

}  // namespace kelvane::io
