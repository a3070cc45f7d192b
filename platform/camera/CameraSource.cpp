/*
 * Wraps one FFmpeg capture input through a fixed call order: Open finds the video stream, and
 * Prepare builds the decoder, scaler and BGRA buffer. Start then runs ReadLoop on its own thread,
 * and Stop or Close ends it. ReadLoop reads packets, paces virtual sources by their timestamps,
 * decodes, and hands one converted frame per delivery interval to the callback, dropping the rest.
 * `stopping_` feeds FFmpeg's interrupt check. `running_`, `stopLock_` and `stopped_` let Stop wake
 * a paced wait and join the thread before anything is freed.
 */
#include "platform/camera/CameraSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>

namespace platform::camera {
namespace {

using Clock = std::chrono::steady_clock;
// 33 ms between deliveries gives at most about 30 frames a second.
constexpr auto kDeliveryInterval = std::chrono::milliseconds(33);

// Cuts a blocking read short once Stop has been asked for.
int InterruptWhenStopped(void* stopping) {
    // Returning 1 makes FFmpeg abandon the blocking call in progress.
    return static_cast<std::atomic<bool>*>(stopping)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

CameraSource::~CameraSource() {
    Close();
}

int CameraSource::FrameRateFrom(int num, int den) {
    if (num <= 0 || den <= 0) return 30;
    // For example, 30000/1001 gives 10000000 × 1001 / 30000 = 333666. Then 10000000 / 333666 = 29,
    // because whole frames are truncated. 25/1 gives 400000, and so 25.
    const int64_t timePerFrame = int64_t{10000000} * den / num;
    // A num far larger than 10000000 × den makes the duration truncate to 0.
    if (timePerFrame <= 0) return 30;
    const int64_t rate = int64_t{10000000} / timePerFrame;
    return rate > 0 ? static_cast<int>(rate) : 30;
}

int CameraSource::Open(const CameraDevice& device) {
    Close();
    device_ = device;
    avdevice_register_all();
    const AVInputFormat* format = av_find_input_format(device.format.c_str());
    if (format == nullptr) return kCameraNoVideo;
    input_ = avformat_alloc_context();
    if (input_ == nullptr) return AVERROR(ENOMEM);
    stopping_ = false;
    // Set before opening, so that a blocked open or read can be cut short by Stop.
    input_->interrupt_callback = {&InterruptWhenStopped, &stopping_};
    int result = avformat_open_input(&input_, device.url.c_str(), format, nullptr);
    if (result < 0) {
        input_ = nullptr;  // freed by avformat_open_input
        return result;
    }
    result = avformat_find_stream_info(input_, nullptr);
    stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (result < 0 || stream_ < 0) {
        Close();
        return kCameraNoVideo;
    }
    return 0;
}

int CameraSource::Prepare() {
    if (input_ == nullptr) return kCameraNoVideo;
    if (prepared_) return 0;
    const AVStream* stream = input_->streams[stream_];
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    decoder_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_, parameters) < 0 ||
        avcodec_open2(decoder_, codec, nullptr) < 0 ||
        !sws_isSupportedInput(static_cast<AVPixelFormat>(parameters->format))) {
        Close();
        return kCameraNoConversion;
    }
    // Masking the low bit rounds down to even, for example 641 × 481 to 640 × 480.
    width_ = parameters->width & ~1;
    height_ = parameters->height & ~1;
    if (width_ <= 0 || height_ <= 0) {
        Close();
        return kCameraNoConversion;
    }
    // The average rate; an input that gives none may still state its base rate (lavfi does).
    const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
                                ? stream->avg_frame_rate
                                : stream->r_frame_rate;
    frameRate_ = FrameRateFrom(rate.num, rate.den);
    // Only lavfi inputs are paced, since they produce frames as fast as they are computed.
    paced_ = device_.format == "lavfi";
    scaler_ = sws_getCachedContext(nullptr, parameters->width, parameters->height,
                                   static_cast<AVPixelFormat>(parameters->format), width_, height_,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    try {
        // A failed allocation leaves the buffer empty, which is reported below as kCameraNoScaler.
        buffer_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
    } catch (...) {
        buffer_.clear();
    }
    if (scaler_ == nullptr || frame_ == nullptr || packet_ == nullptr || buffer_.empty()) {
        Close();
        return kCameraNoScaler;
    }
    prepared_ = true;
    return 0;
}

bool CameraSource::Start(FrameCallback callback) {
    // The joinable check keeps a second reader thread from starting while one exists.
    if (!prepared_ || reader_.joinable()) return false;
    callback_ = std::move(callback);
    stopping_ = false;
    running_ = true;
    reader_ = std::thread([this] { ReadLoop(); });
    return true;
}

void CameraSource::Stop() {
    {
        // `running_` is cleared under the same mutex the paced wait in ReadLoop uses, so that wait
        // cannot miss the notify.
        std::lock_guard<std::mutex> lock(stopLock_);
        stopping_ = true;
        running_ = false;
    }
    stopped_.notify_all();
    if (reader_.joinable()) reader_.join();
    // Cleared after the join, so the next read on this input is not interrupted.
    stopping_ = false;
}

void CameraSource::Close() {
    // The reader thread is joined before the contexts it uses are freed.
    Stop();
    if (scaler_ != nullptr) sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    if (input_ != nullptr) avformat_close_input(&input_);
    input_ = nullptr;
    stream_ = -1;
    prepared_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

bool CameraSource::Convert(const AVFrame* frame) {
    // A frame of another size or format than negotiated is scaled to the negotiated size.
    scaler_ =
        sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             width_, height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    uint8_t* planes[4] = {buffer_.data(), nullptr, nullptr, nullptr};
    // Rows are packed at 4 bytes a pixel with no padding.
    int strides[4] = {width_ * 4, 0, 0, 0};
    return sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
}

void CameraSource::ReadLoop() {
    const AVRational timeBase = input_->streams[stream_]->time_base;
    Clock::time_point due = Clock::now();
    Clock::time_point paceStart{};
    int64_t firstPts = AV_NOPTS_VALUE;
    while (running_.load(std::memory_order_relaxed)) {
        const int read = av_read_frame(input_, packet_);
        // A non-blocking device with nothing ready is retried at once.
        if (read == AVERROR(EAGAIN)) continue;
        if (read < 0) break;  // the device went away, or the end of a finite test graph
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        if (paced_ && packet_->pts != AV_NOPTS_VALUE) {
            // A computed source has every frame at once: hold each until its time comes.
            if (firstPts == AV_NOPTS_VALUE) {
                firstPts = packet_->pts;
                paceStart = Clock::now();
            }
            const auto offset =
                std::chrono::microseconds(av_rescale_q(packet_->pts - firstPts, timeBase, {1, 1000000}));
            std::unique_lock<std::mutex> lock(stopLock_);
            // The wait returns early once Stop clears `running_`.
            stopped_.wait_until(lock, paceStart + offset, [this] { return !running_.load(); });
        }
        int sent = avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
        // A packet the decoder rejects is skipped. Frames already decoded are still drained below.
        if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
        while (running_.load(std::memory_order_relaxed) && avcodec_receive_frame(decoder_, frame_) == 0) {
            // At most one frame per delivery interval; the ones between are dropped, so the frame
            // delivered is the newest and no stale frames pile up.
            const Clock::time_point now = Clock::now();
            if (now >= due && Convert(frame_)) {
                callback_(buffer_.data(), width_, height_);
                due += kDeliveryInterval;
                // After a long gap, `due` restarts from now instead of catching up with a burst of
                // deliveries.
                if (due <= now) due = now + kDeliveryInterval;
            }
            av_frame_unref(frame_);
        }
    }
}

}  // namespace platform::camera
