// The recorder's screen capture loop as it runs in a recording (grab, cursor art, convert, encode,
// rest 10 ms) for a while, on the X display of DISPLAY. Prints frames, frames per second and the
// process's CPU time per frame (all threads: the encoder's too).
//
// Usage: vistrel_capture_bench OUTPUT.mp4 [SECONDS=20] [FRAME_RATE=30]
// The whole screen is recorded; the cursor art (pointer style 8, halo 0, click 0) circles the
// screen's centre and clicks once a second, as the mouse hook would report it.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "platform/x11/ScreenCapture.h"
#include "vistrel/engine/CaptureThread.h"
#include "vistrel/engine/CursorOverlay.h"
#include "vistrel/engine/Encoder.h"
#include "vistrel/engine/FrameSink.h"
#include "vistrel/engine/PauseGate.h"
#include "vistrel/engine/RecordingClock.h"
#include "vistrel/engine/ScreenGrabber.h"

// Every C++ allocation of the process is counted, so the report can show that the loop's own code
// allocates nothing once warm (the libraries below it allocate with malloc, not counted here).
std::atomic<int64_t> allocations{0};

void* operator new(size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// Counts the frames on their way to the encoder.
struct CountingSink final : vistrel::VideoFrameSink {
    vistrel::Encoder& encoder;
    std::atomic<int64_t> frames{0};
    explicit CountingSink(vistrel::Encoder& e) : encoder(e) {}
    int writeVideoFrame(const uint8_t* buffer, int64_t timestampMs) override {
        ++frames;
        return encoder.writeVideoFrame(buffer, timestampMs);
    }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mp4 [SECONDS=20] [FRAME_RATE=30]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int frameRate = argc > 3 ? std::atoi(argv[3]) : 30;

    const platform::x11::ScreenSize screen = platform::x11::RootScreenSize();
    const int width = screen.width & ~1, height = screen.height & ~1;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    vistrel::Encoder encoder;
    if (const int result = encoder.open(output, true, false, frameRate, width, height, 4'000'000, 44100);
        result < 0) {
        std::fprintf(stderr, "Encoder::open failed: %d\n", result);
        return 1;
    }
    vistrel::ScreenGrabber grabber;
    if (!grabber.init(0, 0, width, height)) {
        std::fprintf(stderr, "ScreenGrabber::init failed\n");
        return 1;
    }
    vistrel::CursorOverlay& overlay = vistrel::CursorOverlay::instance();
    vistrel::buildCursorImages(vistrel::pointStyleImage(8), vistrel::shapeStyleImage(0),
                               vistrel::pressStyleImage(0));

    std::atomic<int> state{1};
    std::atomic<bool> moving{true};
    vistrel::PauseGate gate;
    encoder.resetCounters();
    vistrel::recordingClock().start();

    // The pointer: a circle every 4 s, a click (300 ms pressed) every second.
    std::thread mover([&] {
        const auto begin = std::chrono::steady_clock::now();
        while (moving) {
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            overlay.x = static_cast<int>(width / 2 + height / 3 * std::cos(t * 3.14159265 / 2));
            overlay.y = static_cast<int>(height / 2 + height / 3 * std::sin(t * 3.14159265 / 2));
            overlay.pressed = std::fmod(t, 1.0) < 0.3 ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    int64_t frames = 0;
    CountingSink sink(encoder);
    std::thread capture([&] { frames = vistrel::screenCaptureThread(grabber, sink, gate, state); });
    // Warm after the first two seconds: from then on, allocations per frame.
    const int warmup = seconds > 4 ? 2 : 0;
    std::this_thread::sleep_for(std::chrono::seconds(warmup));
    const int64_t warmFrames = sink.frames, warmAllocations = allocations;
    std::this_thread::sleep_for(std::chrono::seconds(seconds - warmup));
    const int64_t laterFrames = sink.frames - warmFrames, laterAllocations = allocations - warmAllocations;
    state = vistrel::kRecorderStopping;
    capture.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    moving = false;
    mover.join();
    const auto finishBefore = std::chrono::steady_clock::now();
    encoder.finish();  // the flush belongs to the recording's cost
    const double finish =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - finishBefore).count();
    const double cpu = CpuSeconds() - cpuBefore;
    grabber.release();

    std::printf(
        "size=%dx%d frames=%lld seconds=%.2f fps=%.2f cpu_ms_per_frame=%.2f cpu_seconds=%.2f "
        "cxx_allocations_warm=%lld over_frames=%lld finish_seconds=%.3f\n",
        width, height, static_cast<long long>(frames), wall, frames / wall,
        frames ? cpu * 1000 / frames : 0.0, cpu, static_cast<long long>(laterAllocations),
        static_cast<long long>(laterFrames), finish);
    return 0;
}
