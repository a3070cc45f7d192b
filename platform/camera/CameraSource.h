#pragma once

// One open camera: libavdevice input (video4linux2, or lavfi for the test cameras), its decoder,
// and a reader thread that delivers top-down B, G, R, A frames at the negotiated size, at most
// about 30 a second, always the newest frame. Virtual cameras are read at their own frame rate.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/camera/CameraDevices.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::camera {

// Results of Open besides FFmpeg's own negative errors.
inline constexpr int kCameraNoVideo = -501;       // no video stream in the input
inline constexpr int kCameraNoConversion = -507;  // no decoder, or no conversion to BGRA
inline constexpr int kCameraNoScaler = -508;      // the scaler or the frame buffer cannot be made

class CameraSource {
  public:
    // Called on the reader thread with one frame (Width() x Height() x 4 bytes, rows packed); the
    // buffer is reused for the next frame once the call returns.
    using FrameCallback = std::function<void(const uint8_t* bgra, int width, int height)>;

    CameraSource() = default;
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // Opens the device and finds its video stream: 0, an FFmpeg error (the device cannot be
    // opened) or kCameraNoVideo. Closes first.
    int Open(const CameraDevice& device);
    bool IsOpen() const { return input_ != nullptr; }
    // Makes the decoder, the conversion to BGRA and the frame buffer: 0, kCameraNoConversion or
    // kCameraNoScaler (the source is then closed). Done once per Open.
    int Prepare();
    bool IsPrepared() const { return prepared_; }

    // After Prepare: the negotiated size, each rounded down to even (4:2:0 video needs it), and the frame
    // rate as whole frames a second (30 when the input does not say).
    int Width() const { return width_; }
    int Height() const { return height_; }
    int FrameRate() const { return frameRate_; }

    // Starts the reader thread; false when not prepared or already running.
    bool Start(FrameCallback callback);
    // Stops and joins the reader thread: no callback runs after it returns.
    void Stop();
    void Close();

    // Whole frames a second from a frame duration in 100 ns units of 10000000 x den / num.
    static int FrameRateFrom(int num, int den);

  private:
    void ReadLoop();
    bool Convert(const AVFrame* frame);

    CameraDevice device_;
    AVFormatContext* input_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    int width_ = 0;
    int height_ = 0;
    int frameRate_ = 30;
    bool prepared_ = false;
    bool paced_ = false;  // a virtual camera: read at its frame rate, not as fast as it computes
    std::vector<uint8_t> buffer_;

    FrameCallback callback_;
    std::thread reader_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};  // read by FFmpeg's interrupt check
    std::mutex stopLock_;
    std::condition_variable stopped_;
};

}  // namespace platform::camera
