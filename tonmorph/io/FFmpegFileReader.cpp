#include "tonmorph/io/FFmpegFileReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "tonmorph/io/ErrorCode.h"

namespace kelvane::io {
namespace {

// Reads that fail this many times in a row, without reaching the end, mean the input cannot go on.
constexpr int kMaxConsecutiveReadFailures = 64;

// The resampler needs a layout it can reason about: the stream's own when it is a plain channel
// mask, else the default layout for the channel count.
void UsableLayout(const AVChannelLayout& layout, AVChannelLayout* out) {
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && av_channel_layout_copy(out, &layout) == 0) return;
    av_channel_layout_default(out, layout.nb_channels);
}

// A rate no real recording has (a damaged header says 775 MHz) would make the resampler build a
// filter for minutes and take gigabytes: such a stream is refused (found by the reader fuzzer).
bool UsableRate(int rate) {
    return rate >= FFmpegFileReader::kMinInputRate && rate <= FFmpegFileReader::kMaxInputRate;
}

}  // namespace

FFmpegFileReader::FFmpegFileReader() {
    // A failure here is retried by Open, which then reports it.
    queue.Reserve(kQueueCapacity);
}

FFmpegFileReader::~FFmpegFileReader() {
    Close();
}

int16_t FFmpegFileReader::Open(const char* path) {
    Close();
    errorText[0] = '\0';
    if (path == nullptr) return ReduceError16(AVERROR(EINVAL));
    if (!queue.Reserve(kQueueCapacity)) return ReduceError16(AVERROR(ENOMEM));

    // No decoding thread exists from here on until the first Read, so nothing needs the lock.
    const auto fail = [this](int16_t code) {
        ReleaseInput();
        return code;
    };
    const auto failWithText = [&](int code, int16_t result) {
        SetErrorText(code);
        return fail(result);
    };

    // FFmpeg's blocking calls ask this callback whether to give up: Interrupt, Stop and Close
    // make them return, on every protocol that waits through FFmpeg (a local file's own system
    // calls cannot be interrupted, see RenderList for how a stuck open is left behind).
    interrupted = false;
    format = avformat_alloc_context();
    if (format == nullptr) return fail(ReduceError16(AVERROR(ENOMEM)));
    format->interrupt_callback.callback = [](void* self) -> int {
        return static_cast<FFmpegFileReader*>(self)->interrupted.load() ? 1 : 0;
    };
    format->interrupt_callback.opaque = this;
    int r = avformat_open_input(&format, path, nullptr, nullptr);
    if (r < 0) return failWithText(r, ReduceError16(r));
    r = avformat_find_stream_info(format, nullptr);
    if (r < 0) return failWithText(r, ReduceError16(r));

    for (unsigned i = 0; i < format->nb_streams && i <= INT16_MAX; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex = static_cast<int16_t>(i);
            break;
        }
    }
    if (streamIndex < 0) return fail(kNoUsableStream);
    AVStream* stream = format->streams[streamIndex];

    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) return fail(kNoUsableStream);
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr) return fail(ReduceError16(AVERROR(ENOMEM)));
    r = avcodec_parameters_to_context(codec, stream->codecpar);
    if (r < 0) return failWithText(r, ReduceError16(r));
    codec->pkt_timebase = stream->time_base;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) return failWithText(r, kNoUsableStream);

    channels = codec->ch_layout.nb_channels;
    int sampleFormat = codec->sample_fmt;
    if (sampleFormat == AV_SAMPLE_FMT_NONE) sampleFormat = stream->codecpar->format;
    if (channels <= 0 || channels > kMaxChannels || !UsableRate(codec->sample_rate) ||
        sampleFormat == AV_SAMPLE_FMT_NONE) {
        return fail(kNoUsableStream);
    }

    converted = av_frame_alloc();
    packet = av_packet_alloc();
    decoded = av_frame_alloc();
    if (converted == nullptr || packet == nullptr || decoded == nullptr) {
        return fail(ReduceError16(AVERROR(ENOMEM)));
    }
    UsableLayout(codec->ch_layout, &converted->ch_layout);
    converted->format = AV_SAMPLE_FMT_S16;
    converted->nb_samples = kConvertSamples;
    converted->sample_rate = kOutputRate;
    r = av_frame_get_buffer(converted, 0);
    if (r < 0) return failWithText(r, ReduceError16(r));
    frameBytes = av_samples_get_buffer_size(nullptr, channels, kConvertSamples, AV_SAMPLE_FMT_S16, 1);

    r = ConfigureResampler(codec->ch_layout, sampleFormat, codec->sample_rate);
    if (r < 0) return failWithText(r, ReduceError16(r));

    // Only the chosen stream is demuxed; the others (video above all) are skipped unread.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
    }
    // Containers that stamp their first sample later than 0 put output frame 0 there.
    startTs = stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0 ? stream->start_time : 0;

    ClearQueue();
    framesDecoded = 0;
    inputDrained = false;
    readFailures = 0;
    decoding = false;
    ended = false;
    opened = true;
    return 0;
}

int FFmpegFileReader::ConfigureResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate) {
    AVChannelLayout inLayout{};
    UsableLayout(layout, &inLayout);
    // The output keeps the layout chosen at Open, whatever the input turns into.
    int r = swr_alloc_set_opts2(&resampler, &converted->ch_layout, AV_SAMPLE_FMT_S16, kOutputRate, &inLayout,
                                static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (r >= 0) r = swr_init(resampler);
    if (r < 0) {
        inChannels = 0;
        inFormat = AV_SAMPLE_FMT_NONE;
        inRate = 0;
        return r;
    }
    inChannels = layout.nb_channels;
    inFormat = sampleFormat;
    inRate = sampleRate;
    return 0;
}

void FFmpegFileReader::ReleaseInput() {
    av_packet_free(&packet);
    av_frame_free(&decoded);
    av_frame_free(&converted);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    streamIndex = -1;
    channels = 0;
    frameBytes = 0;
    inChannels = 0;
    inFormat = AV_SAMPLE_FMT_NONE;
    inRate = 0;
    ClearQueue();
    inputDrained = false;
    ended = false;
    opened = false;
}

void FFmpegFileReader::Close() {
    Stop();
    std::lock_guard guard(lock);
    ReleaseInput();
}

void FFmpegFileReader::Stop() {
    // A read that waits inside FFmpeg gives up (the decoding thread holds the lock meanwhile).
    interrupted = true;
    {
        std::lock_guard guard(lock);
        decoding = false;
    }
    roomAvailable.notify_all();
    if (decodeThread.joinable() && decodeThread.get_id() != std::this_thread::get_id()) decodeThread.join();
    interrupted = false;
}

void FFmpegFileReader::Interrupt() {
    interrupted = true;
}

int64_t FFmpegFileReader::Read(char* dst, int64_t n) {
    // `decoding` is false here only for a thread that was stopped or never started: one that ends by
    // itself sets `ended` first, so a finished input is not decoded again.
    const bool start = opened && !decoding && !ended;
    if (start && decodeThread.joinable()) decodeThread.join();  // already stopped: returns at once
    std::lock_guard guard(lock);
    if (start) {
        decoding = true;
        try {
            // The new thread first waits for the lock held here, so this call still finds the queue
            // as it was.
            decodeThread = std::thread(&FFmpegFileReader::DecodeLoop, this);
        } catch (const std::system_error&) {
            // Without a thread nothing more will come; ending lets a polling owner finish.
            decoding = false;
            ended = true;
        }
    }
    if (dst == nullptr || n <= 0) return 0;
    if (queue.size < n) {
        WantBytes(n);
        return 0;
    }
    TakeFront(dst, n);
    return n;
}

void FFmpegFileReader::ReadAvailable(char* dst, int64_t* n) {
    if (n == nullptr) return;
    std::lock_guard guard(lock);
    const int64_t take = dst == nullptr ? 0 : std::clamp<int64_t>(*n, 0, queue.size);
    if (take > 0) TakeFront(dst, take);
    *n = take;
}

bool FFmpegFileReader::HasBytes(int64_t n) {
    std::lock_guard guard(lock);
    if (queue.size >= n) return true;
    WantBytes(n);
    return false;
}

void FFmpegFileReader::WantBytes(int64_t n) {
    wanted = n;
    roomAvailable.notify_all();
}

bool FFmpegFileReader::IsEnded() {
    return ended;
}

void FFmpegFileReader::Flush() {
    {
        std::lock_guard guard(lock);
        ClearQueue();
        if (codec != nullptr) avcodec_flush_buffers(codec);
    }
    roomAvailable.notify_all();
}

void FFmpegFileReader::TakeFront(char* dst, int64_t n) {
    // The queue is a ring: the bytes may wrap past the end of the storage.
    const int64_t first = std::min(n, queue.capacity - head);
    std::memcpy(dst, queue.data + head, static_cast<size_t>(first));
    std::memcpy(dst + first, queue.data, static_cast<size_t>(n - first));
    head = (head + n) % queue.capacity;
    queue.size -= n;
    wanted = 0;
    if (queue.capacity - queue.size >= kResumeRoom) roomAvailable.notify_all();
}

void FFmpegFileReader::ClearQueue() {
    queue.size = 0;
    head = 0;
    wanted = 0;
}

void FFmpegFileReader::GetFormat(PcmFormat* out) {
    if (out == nullptr) return;
    std::lock_guard guard(lock);
    if (converted == nullptr) {
        *out = PcmFormat{};
        return;
    }
    out->sampleRate = kOutputRate;
    out->bitsPerSample = 16;
    out->channels = static_cast<int16_t>(channels);
    out->bytesPerFrame = static_cast<int16_t>(channels * 2);
}

int64_t FFmpegFileReader::StreamDuration(int unitsPerSecond) {
    const AVStream* stream = format->streams[streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
        return av_rescale_q_rnd(stream->duration, stream->time_base, AVRational{1, unitsPerSecond},
                                AV_ROUND_DOWN);
    }
    // Some demuxers know only the container's length.
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) {
        return av_rescale_rnd(format->duration, unitsPerSecond, AV_TIME_BASE, AV_ROUND_DOWN);
    }
    return 0;
}

int32_t FFmpegFileReader::EstimatedBytes() {
    std::lock_guard guard(lock);
    if (!opened) return kNotOpen;
    // Counted at the input's rate: it only sizes a reserve.
    const int64_t bytes = StreamDuration(codec->sample_rate) * channels * 2;
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

int32_t FFmpegFileReader::DurationMs() {
    std::lock_guard guard(lock);
    if (!opened) return kNotOpen;
    return static_cast<int32_t>(std::min<int64_t>(StreamDuration(1000), INT32_MAX));
}

int64_t FFmpegFileReader::FramesDecoded() {
    std::lock_guard guard(lock);
    return framesDecoded;
}

int64_t FFmpegFileReader::Seek(int64_t frame) {
    if (!opened) return kNotOpen;
    // The decoding thread holds the lock for every packet it reads and decodes, so repositioning
    // under the lock never overlaps one; a running thread simply goes on from the new position.
    // (Stopping it here would make every range change start a thread on the render thread.)
    {
        std::lock_guard guard(lock);
        frame = std::max<int64_t>(frame, 0);
        const AVStream* stream = format->streams[streamIndex];
        // At another input rate, output frame `frame` falls between two input samples. The cut is
        // made at the last frame before it that coincides with an input sample (every 147 output
        // frames from 48000 Hz, 441 from 8000 Hz), and the output frames from there to the target
        // are dropped after the resampler: the samples then come out with the very phase a decode
        // from the start gives them.
        int64_t aligned = frame;
        const int64_t rate = inRate > 0 ? inRate : codec->sample_rate;
        if (rate > 0 && rate != kOutputRate) {
            const int64_t stepOut = kOutputRate / std::gcd<int64_t>(rate, kOutputRate);
            if (stepOut <= kOutputRate / 10) aligned = frame - frame % stepOut;
        }
        const int64_t drop = frame - aligned;
        const int64_t ts =
            startTs + av_rescale_q_rnd(aligned, AVRational{1, kOutputRate}, stream->time_base, AV_ROUND_DOWN);
        // Demuxers place a seek only approximately (Ogg's bisection lands a page or more after the
        // target, an MP3 without an index guesses from the bit rate), and decoders need a little
        // material before the target to settle (Vorbis' overlap, Opus' pre-roll, the MP3 bit
        // reservoir). So the reader seeks to a point before the target, decodes forward and drops
        // what precedes it; when the first decoded sample still lies after the target, it goes
        // back further, and in the end to the start of the stream.
        static constexpr std::array<int64_t, 3> kLeadMs{200, 2000, 20000};
        SeekResult result = SeekResult::kOvershot;
        for (size_t attempt = 0; attempt <= kLeadMs.size() && result == SeekResult::kOvershot; ++attempt) {
            const bool rewind = attempt == kLeadMs.size() || frame == 0;
            int64_t from = ts;
            if (!rewind) from -= av_rescale_q(kLeadMs[attempt], AVRational{1, 1000}, stream->time_base);
            if (rewind || from <= startTs) {
                Rewind();
                dropOutput = drop;
                result = SeekToSample(ts, /*mustReach=*/false);
                break;
            }
            if (av_seek_frame(format, streamIndex, from, AVSEEK_FLAG_BACKWARD) < 0) continue;
            ResetDecoding();
            dropOutput = drop;
            result = SeekToSample(ts, /*mustReach=*/true);
        }
    }
    roomAvailable.notify_all();
    return frame;
}

void FFmpegFileReader::ResetDecoding() {
    avcodec_flush_buffers(codec);
    dropOutput = 0;
    // Re-initialising drops whatever the resampler still holds from before the seek.
    if (resampler != nullptr) swr_init(resampler);
    ClearQueue();
    inputDrained = false;
    readFailures = 0;
    ended = false;
}

void FFmpegFileReader::Rewind() {
    // To the first packet of the stream: a seek to a time before anything the stream holds. A
    // demuxer that cannot do that is asked for its earliest position by byte.
    const AVStream* stream = format->streams[streamIndex];
    const int64_t before = startTs - av_rescale_q(1000, AVRational{1, 1000}, stream->time_base);
    if (av_seek_frame(format, streamIndex, std::min<int64_t>(before, 0), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format, streamIndex, startTs, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    }
    ResetDecoding();
}

FFmpegFileReader::SeekResult FFmpegFileReader::SeekToSample(int64_t ts, bool mustReach) {
    firstPts = AV_NOPTS_VALUE;
    for (;;) {
        const int r = av_read_frame(format, packet);
        if (r < 0) {
            if (!ReadFailedForGood(r)) continue;
            // The decoder may still hold the target; if nothing reached the resampler the target lies
            // beyond the end.
            inputDrained = DecodePacket(nullptr, ts);
            ended = !inputDrained;
            return SeekResult::kReached;
        }
        readFailures = 0;
        bool reached = false;
        if (packet->stream_index == streamIndex) reached = DecodePacket(packet, ts);
        av_packet_unref(packet);
        // The first sample decoded after the seek lies after the target: the seek went too far.
        if (mustReach && firstPts != AV_NOPTS_VALUE && firstPts > ts) return SeekResult::kOvershot;
        if (reached) return SeekResult::kReached;
    }
}

bool FFmpegFileReader::ReadFailedForGood(int readResult) {
    return readResult == AVERROR_EOF || ++readFailures >= kMaxConsecutiveReadFailures;
}

bool FFmpegFileReader::WaitForRoom(std::unique_lock<std::mutex>& guard) {
    // A full queue waits until a quarter of it is free, or until an owner asks for more than it
    // holds: the thread then wakes once per many reads instead of after every one.
    if (!HasRoom()) {
        roomAvailable.wait(guard, [this] {
            return !decoding ||
                   (HasRoom() && (queue.capacity - queue.size >= kResumeRoom || queue.size < wanted));
        });
    }
    return decoding;
}

void FFmpegFileReader::DecodeLoop() {
    std::unique_lock guard(lock);
    while (WaitForRoom(guard)) {
        if (inputDrained) {
            // Everything is decoded; hand out the resampler's tail, then report the end.
            if (Convert(nullptr, 0) > 0) continue;
            ended = true;  // before `decoding` drops, so that Read never restarts a finished input
            decoding = false;
            return;
        }
        // Samples already inside the resampler go first, so that its backlog stays small.
        DrainResampler();
        if (!HasRoom()) continue;

        const int r = av_read_frame(format, packet);
        if (r == AVERROR_EXIT && interrupted) {
            // Stop is on its way (it waits for the lock): not a read failure.
            guard.unlock();
            std::this_thread::yield();
            guard.lock();
            continue;
        }
        if (r >= 0) {
            readFailures = 0;
            if (packet->stream_index == streamIndex) DecodePacket(packet, AV_NOPTS_VALUE);
            av_packet_unref(packet);
        } else if (ReadFailedForGood(r)) {
            DecodePacket(nullptr, AV_NOPTS_VALUE);  // the decoder's delayed frames
            inputDrained = true;
        }
        // Let the owner in between packets.
        guard.unlock();
        guard.lock();
    }
}

bool FFmpegFileReader::DecodePacket(const AVPacket* pkt, int64_t fromTs) {
    bool fed = false;
    if (avcodec_send_packet(codec, pkt) == AVERROR(EAGAIN)) {
        // The decoder wants its output taken before it accepts more.
        fed = ReceiveFrames(fromTs);
        avcodec_send_packet(codec, pkt);
    }
    // A packet the decoder refuses is skipped; whatever it still holds is taken anyway.
    return ReceiveFrames(fromTs) || fed;
}

bool FFmpegFileReader::ReceiveFrames(int64_t fromTs) {
    bool fed = false;
    while (avcodec_receive_frame(codec, decoded) >= 0) {
        ++framesDecoded;
        fed = ConvertFrame(decoded, fromTs) || fed;
        av_frame_unref(decoded);
        DrainResampler();
    }
    return fed;
}

bool FFmpegFileReader::ConvertFrame(const AVFrame* frame, int64_t fromTs) {
    const int frameChannels = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || frameChannels <= 0 || frameChannels > kMaxChannels) return false;
    if (!UsableRate(frame->sample_rate)) return false;
    if (frameChannels != inChannels || frame->format != inFormat || frame->sample_rate != inRate) {
        // The stream changed its layout, format or rate midway; the output stays as announced.
        if (ConfigureResampler(frame->ch_layout, frame->format, frame->sample_rate) < 0) return false;
    }

    if (fromTs != AV_NOPTS_VALUE && firstPts == AV_NOPTS_VALUE && frame->pts != AV_NOPTS_VALUE)
        firstPts = frame->pts;
    int64_t skip = 0;
    if (fromTs != AV_NOPTS_VALUE && frame->pts != AV_NOPTS_VALUE && frame->pts < fromTs) {
        // To the nearest input sample: at a rate other than 44100 Hz the cut is then within half an
        // output sample of the target.
        skip = av_rescale_q_rnd(fromTs - frame->pts, format->streams[streamIndex]->time_base,
                                AVRational{1, frame->sample_rate}, AV_ROUND_NEAR_INF);
    }
    if (skip >= frame->nb_samples) return false;

    // Dropping the samples before the target on the input side keeps the cut exact at any input rate.
    const auto sampleFormat = static_cast<AVSampleFormat>(frame->format);
    const int64_t sampleBytes = av_get_bytes_per_sample(sampleFormat);
    std::array<const uint8_t*, kMaxChannels> in{};
    if (av_sample_fmt_is_planar(sampleFormat)) {
        for (int c = 0; c < frameChannels; ++c) in[c] = frame->extended_data[c] + skip * sampleBytes;
    } else {
        in[0] = frame->extended_data[0] + skip * sampleBytes * frameChannels;
    }
    Convert(in.data(), static_cast<int>(frame->nb_samples - skip));
    return true;
}

int FFmpegFileReader::Convert(const uint8_t** in, int inSamples) {
    if (resampler == nullptr) return kFailed;
    const int bytesPerFrame = channels * 2;
    // Never more than fits: what the resampler cannot hand out now it keeps for later.
    const int64_t roomFrames = (queue.capacity - queue.size) / bytesPerFrame;
    const int outSamples = static_cast<int>(std::min<int64_t>(kConvertSamples, roomFrames));
    const int n = swr_convert(resampler, converted->data, outSamples, in, inSamples);
    if (n > 0) {
        // Frames between a seek's aligned cut and its target (see Seek) are not handed out.
        const int64_t dropped = std::min<int64_t>(dropOutput, n);
        dropOutput -= dropped;
        const int64_t bytes = (int64_t{n} - dropped) * bytesPerFrame;
        const uint8_t* from = converted->data[0] + dropped * bytesPerFrame;
        const int64_t tail = (head + queue.size) % queue.capacity;
        const int64_t first = std::min(bytes, queue.capacity - tail);
        std::memcpy(queue.data + tail, from, static_cast<size_t>(first));
        std::memcpy(queue.data, from + first, static_cast<size_t>(bytes - first));
        queue.size += bytes;
    }
    return n;
}

void FFmpegFileReader::DrainResampler() {
    // An empty but present input takes buffered samples out without flushing the filter's tail.
    std::array<const uint8_t*, kMaxChannels> none{};
    while (resampler != nullptr && HasRoom() && swr_get_out_samples(resampler, 0) >= kConvertSamples) {
        if (Convert(none.data(), 0) <= 0) break;
    }
}

void FFmpegFileReader::SetErrorText(int code) {
    if (av_strerror(code, errorText, sizeof errorText) < 0) {
        std::snprintf(errorText, sizeof errorText, "error %d", code);
    }
}

}  // namespace kelvane::io
