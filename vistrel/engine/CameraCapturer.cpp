/*
 * Drives one camera from the platform device list, for both a live preview and a recording. For
 * the preview, the reader gets a callback that copies each frame into a Preview shared with
 * closures posted to the UI loop, with at most one closure pending, so the window always draws the
 * newest frame. A recording runs prepareForRecording, attachEncoder, then start, after which
 * deliver stamps each frame with the recording clock and writes it to the chosen encoder. close
 * undoes both paths and stops the reader before finishing the encoder it writes into.
 */
#include "vistrel/engine/CameraCapturer.h"

#include <mutex>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "platform/image/Png.h"
#include "platform/resources/Resources.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/Text.h"

// VistrelResources, which IconFromResource searches for the window icon, comes from this table.
PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel {

// The preview's window and the newest frame the reader has for it. The reader writes the frame and
// posts one drawing at a time to the loop; the newest frame wins.
struct CameraCapturer::Preview {
    std::unique_ptr<platform::camera::PreviewWindow> window;  // UI thread only
    std::mutex lock;
    // Written by the reader under the lock and swapped with drawing on the UI thread, so a frame
    // is drawn outside the lock while the reader fills the other buffer.
    std::vector<uint8_t> latest;
    std::vector<uint8_t> drawing;  // UI thread only
    int width = 0;
    int height = 0;
    // Set when a drawing is queued and cleared when it runs, so at most one drawing is ever
    // waiting on the loop.
    bool posted = false;
    // False while the window is hidden, and the reader then skips copying frames.
    bool shown = true;
    bool alive = true;  // false once torn down: posted drawings do nothing
};

namespace {

// _NET_WM_ICON's form of an embedded PNG: width, height, then ARGB pixels.
std::vector<unsigned long> IconFromResource(int id) {
    // A missing resource or a PNG that fails to decode yields an empty vector.
    const platform::resources::Resource* resource = platform::resources::Find(VistrelResources(), "PNG", id);
    platform::image::Image image;
    std::string ignored;
    if (resource == nullptr || !platform::image::DecodePng(resource->data, resource->size, &image, &ignored))
        return {};
    std::vector<unsigned long> icon = {static_cast<unsigned long>(image.width),
                                       static_cast<unsigned long>(image.height)};
    // Each RGBA pixel becomes one value with alpha in the top byte: bytes 0x10, 0x20, 0x30, 0xFF
    // give 0xFF102030. A trailing partial pixel is skipped.
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        icon.push_back((static_cast<unsigned long>(image.rgba[i + 3]) << 24) |
                       (static_cast<unsigned long>(image.rgba[i]) << 16) |
                       (static_cast<unsigned long>(image.rgba[i + 1]) << 8) | image.rgba[i + 2]);
    return icon;
}

}  // namespace

CameraCapturer::CameraCapturer(RecordingClock& clock) : clock_(clock) {}

CameraCapturer::~CameraCapturer() {
    close();
}

void CameraCapturer::setEventLoop(platform::toolkit::EventLoop* loop, const std::string& displayName) {
    loop_ = loop;
    displayName_ = displayName;
}

unsigned long CameraCapturer::previewWindow() const {
    return preview_ != nullptr && preview_->window != nullptr ? preview_->window->WindowId() : 0;
}

int32_t CameraCapturer::openPreview(const CameraPreviewRequest& request) {
    // A preview that exists but is hidden still counts as already open.
    if (previewState_ == 1 || preview_ != nullptr) return 1;
    if (loop_ == nullptr) return kCameraFailed;
    // Opens the last chosen device when none is open; if no device has been chosen yet, the index
    // -1 makes openDevice fail.
    if (!source_.IsOpen()) {
        const int32_t opened = openDevice(deviceIndex_);
        if (opened < 0) return opened;
    }
    if (source_.Prepare() != 0) return kCameraFailed;

    auto preview = std::make_shared<Preview>();
    platform::camera::PreviewOptions options;
    options.title = WideToAnsi(request.title);
    options.width = request.width;
    options.height = request.height;
    options.icon = IconFromResource(request.iconId);
    options.displayName = displayName_;
    Preview* raw = preview.get();
    // The close callback tears down the preview and the device. The shown callback records
    // visibility twice: in shown, under the lock, for the reader, and in previewState_.
    preview->window =
        platform::camera::PreviewWindow::Create(*loop_, options,
                                                {[this] { closePreviewAndDevice(); },
                                                 [this, raw](bool shown) {
                                                     {
                                                         std::lock_guard<std::mutex> lock(raw->lock);
                                                         raw->shown = shown;
                                                     }
                                                     previewState_ = shown ? 1 : 0;
                                                 }});
    if (preview->window == nullptr) return kCameraFailed;
    preview_ = preview;
    platform::toolkit::EventLoop* loop = loop_;
    // The callback runs on the reader thread and holds its own reference to the Preview, so it and
    // any posted drawing keep the Preview alive after preview_ is reset.
    const bool started = source_.Start([preview, loop](const uint8_t* bgra, int width, int height) {
        std::lock_guard<std::mutex> lock(preview->lock);
        if (!preview->shown || !preview->alive) return;
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        // The buffer is resized only when the frame size changes, so frames of a steady size reuse
        // it.
        if (preview->latest.size() != bytes) preview->latest.resize(bytes);
        std::copy(bgra, bgra + bytes, preview->latest.begin());
        preview->width = width;
        preview->height = height;
        // A drawing is already queued, and it will pick up this newer frame.
        if (preview->posted) return;
        preview->posted = true;
        loop->Post([preview] {
            int width = 0, height = 0;
            {
                std::lock_guard<std::mutex> lock(preview->lock);
                // Cleared before the draw so the next frame can queue another drawing while this
                // one is under way.
                preview->posted = false;
                if (!preview->alive) return;
                preview->drawing.swap(preview->latest);
                width = preview->width;
                height = preview->height;
            }
            // The buffer is drawn only when its size matches the dimensions read with it.
            if (preview->window != nullptr &&
                preview->drawing.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
                preview->window->Draw(preview->drawing.data(), width, height);
        });
    });
    // If the reader cannot start, the window just created is torn down again.
    if (!started) {
        closePreview();
        return kCameraFailed;
    }
    previewState_ = 1;
    return 0;
}

void CameraCapturer::closePreview() {
    if (preview_ == nullptr) return;
    source_.Stop();  // no frame arrives after this
    {
        std::lock_guard<std::mutex> lock(preview_->lock);
        // Drawings already queued see alive false and return without drawing.
        preview_->alive = false;
    }
    // Posted drawings keep the state alive, never the window.
    preview_->window.reset();
    preview_.reset();
    previewState_ = 0;
}

int32_t CameraCapturer::openDevice(int index) {
    if (index < 0) return kCameraFailed;
    // Reopening the device that is already open does nothing and reports 1. Any other index first
    // closes everything, the preview and the camera file included.
    if (index == deviceIndex_ && source_.IsOpen()) return 1;
    close();
    const auto devices = platform::camera::ListCameraDevices();
    // A failure here or below leaves everything closed and deviceIndex_ unchanged.
    if (static_cast<size_t>(index) >= devices.size()) return kCameraFailed;
    const int result = source_.Open(devices[static_cast<size_t>(index)]);
    if (result != 0) {
        writeLog("CameraCapturer", __LINE__, "Failed to open camera %d: %d\n", index, result);
        source_.Close();
        return kCameraFailed;
    }
    deviceIndex_ = index;
    return 0;
}

void CameraCapturer::close() {
    closePreview();
    source_.Close();  // joins the reader: no frame is being written after this
    target_ = nullptr;
    // The camera's own file is finished only after the reader has been joined, so no frame is
    // written into it while it closes.
    if (ownEncoder_ != nullptr) {
        ownEncoder_->finish();
        ownEncoder_.reset();
    }
    paused_ = false;
}

void CameraCapturer::closePreviewAndDevice() {
    close();
}

int CameraCapturer::prepareForRecording() {
    // Closing first makes openDevice really reopen the same index rather than return 1, which
    // would count as a failure here.
    const int index = deviceIndex_;
    close();
    if (openDevice(index) != 0) return kCameraInitFailed;
    // Maps Prepare's platform codes to the recorder's results; any code not listed becomes
    // kCameraInitFailed.
    switch (source_.Prepare()) {
        case 0:
            return 0;
        case platform::camera::kCameraNoConversion:
            return kCameraNoRgba;
        case platform::camera::kCameraNoScaler:
            return kCameraParamsFailed;
        default:
            return kCameraInitFailed;
    }
}

Rect CameraCapturer::frameRect() const {
    return Rect{0, 0, source_.Width(), source_.Height()};
}

int CameraCapturer::attachEncoder(const std::string& cameraPath, Encoder* mainEncoder) {
    if (!source_.IsPrepared()) return -1;
    // In camera-only mode frames go to the main encoder and no camera file is opened.
    if (cameraOnly) {
        target_ = mainEncoder;
        return 0;
    }
    auto encoder = std::make_unique<Encoder>();
    if (encoder->open(cameraPath, true, false, source_.FrameRate(), source_.Width(), source_.Height(),
                      kCameraFileBitRate, 44100) < 0) {
        // A camera file that fails to open also closes the device, so the recording must be
        // prepared again.
        close();
        return kCameraEncoderFailed;
    }
    ownEncoder_ = std::move(encoder);
    target_ = ownEncoder_.get();
    return 0;
}

int32_t CameraCapturer::start() {
    if (!source_.IsPrepared()) return kCameraFailed;
    // Each recording restarts the camera file's counters and the written-frame count, and clears
    // any leftover pause.
    if (ownEncoder_ != nullptr) ownEncoder_->resetCounters();
    paused_ = false;
    framesWritten_ = 0;
    return source_.Start([this](const uint8_t* bgra, int, int) { deliver(bgra); }) ? 0 : kCameraFailed;
}

void CameraCapturer::deliver(const uint8_t* bgra) {
    // Frames that arrive with no encoder attached, or while paused, are dropped and not counted.
    if (target_ == nullptr || paused_.load(std::memory_order_relaxed)) return;
    // Each frame carries the recording clock's elapsed time at the moment it arrives, not a time
    // taken from the camera.
    target_->writeVideoFrame(bgra, clock_.elapsed());
    framesWritten_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vistrel
