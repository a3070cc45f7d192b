// The image library on a large photo-like picture, in-process: each row of the comparison table
// run five times on a fresh copy, all cores, the median wall time reported. Also the largest
// single allocation made while an entry ran, to show which entries take image-sized scratch.
//
// Usage: pictavo_bench [PICTURE.png]   (default: a generated 4000 x 3000 picture)
//        pictavo_bench --write PICTURE.png   (writes that generated picture, for the other tools)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/image/Png.h"
#include "platform/pictavo/Pictavo.h"

namespace {

// `largest` is the biggest single operator new request seen while `watching` is true. It is
// cleared before each run.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void Note(size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    size_t seen = largest.load(std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads `seen`, so the loop stops once a value at least
    // `size` is stored. For example, with seen 4 MB and size 48 MB it stores 48 MB, unless another
    // thread stored more first.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}

std::mutex doneLock;
std::condition_variable doneSignal;
// Finished jobs not yet waited for, guarded by `doneLock`.
int ended = 0;

void OnEvent(PictavoStatusEvent* event) {
    // Any event type other than "progress" counts as the end of a job.
    if (std::string(event->type) == "progress") return;
    {
        std::lock_guard<std::mutex> guard(doneLock);
        ++ended;
    }
    doneSignal.notify_all();
}

void WaitForJob() {
    std::unique_lock<std::mutex> guard(doneLock);
    // The predicate covers an event that arrived before the wait began, and spurious wakeups.
    doneSignal.wait(guard, [] { return ended > 0; });
    // Consumes one completion, so the next run waits for its own job.
    --ended;
}

// On a busy machine the process's CPU time is the steadier figure.
double CpuMilliseconds() {
    timespec now{};
    // CLOCK_PROCESS_CPUTIME_ID sums the CPU time of every thread in the process.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A smooth, noisy, photo-like picture: gradients, soft blobs and grain.
std::vector<uint32_t> PhotoLike(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t{width} * height);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double u = double(x) / width, v = double(y) / height;
            // The top four bits of the LCG state give 0..15. Minus 8, the grain lies in -8..7.
            const int grain = static_cast<int>(seed >> 28) - 8;
            auto c = [grain](double value) {
                // Clamped to a byte. For example, 0.999 × 255 truncates to 254, plus grain 7 gives
                // 261, which becomes 255.
                return static_cast<uint32_t>(std::clamp(int(value * 255) + grain, 0, 255));
            };
            const double blob = 0.5 + 0.5 * std::sin(u * 9.0) * std::cos(v * 7.0);
            // Packed as 0xFFRRGGBB and always opaque.
            pixels[size_t{y} * width + x] =
                0xFF000000u | c(0.2 + 0.6 * u * blob) << 16 | c(0.3 + 0.5 * v) << 8 | c(0.8 - 0.5 * blob);
        }
    }
    return pixels;
}

}  // namespace

// Only allocations made through this operator new are measured, not direct malloc calls. A size of
// 0 is raised to 1 so that a usable pointer comes back.
void* operator new(size_t size) {
    Note(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both deletes free with std::free, matching the std::malloc above.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    uint32_t width = 4000, height = 3000;
    std::vector<uint32_t> picture;
    // The generated picture is written only when a path follows "--write". Otherwise argv[1] is
    // read as a PNG below.
    if (argc > 2 && std::string(argv[1]) == "--write") {
        const std::vector<uint32_t> made = PhotoLike(width, height);
        platform::image::Image image{static_cast<int>(width), static_cast<int>(height), {}};
        image.rgba.resize(made.size() * 4);
        // Splits each packed pixel into R, G, B bytes, with A set to 255.
        for (size_t i = 0; i < made.size(); ++i) {
            image.rgba[i * 4] = static_cast<uint8_t>(made[i] >> 16),
                           image.rgba[i * 4 + 1] = static_cast<uint8_t>(made[i] >> 8);
            image.rgba[i * 4 + 2] = static_cast<uint8_t>(made[i]), image.rgba[i * 4 + 3] = 255;
        }
        std::string error;
        if (!platform::image::WritePngFile(argv[2], image, &error, 1)) {
            std::fprintf(stderr, "pictavo_bench: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc > 1) {
        platform::image::Image image;
        std::string error;
        if (!platform::image::ReadPngFile(argv[1], &image, &error)) {
            std::fprintf(stderr, "pictavo_bench: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        width = static_cast<uint32_t>(image.width), height = static_cast<uint32_t>(image.height);
        picture.resize(size_t{width} * height);
        for (size_t i = 0; i < picture.size(); ++i) {
            const uint8_t* p = &image.rgba[i * 4];
            // Packs RGBA bytes into the 0xFFRRGGBB form. The file's own alpha is replaced by
            // opaque.
            picture[i] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
    } else {
        picture = PhotoLike(width, height);
    }
    // The buffer the handle points at. It is refilled from `picture` before every run, so each run
    // starts from the same input.
    std::vector<uint32_t> pixels(picture.size());
    int context = 0;
    PictavoBitmapHandle handle{width, height, 1, 1, width, 0, pixels.data(), 0, 0, OnEvent, &context};

    const struct {
        const char* row;
        std::function<void(BitmapHandle*)> run;
        // True when the call returns before the work ends. The run then waits for the completion
        // event delivered to OnEvent.
        bool job;
    } rows[] = {
        {"hue +60", [](BitmapHandle* h) { image_set_hue(h, 60, 0); }, false},
        {"saturation -50", [](BitmapHandle* h) { image_set_saturation(h, -50, 0); }, false},
        {"3x3 median",
         [](BitmapHandle* h) {
             void* pointers[10] = {h};
             int64_t values[10] = {1000, 0};
             int32_t results[10] = {};
             FWPictavoFunction(pictavo::kMedian, pointers, values, results);
         },
         true},
        {"gaussian sigma 5", [](BitmapHandle* h) { image_asyn_gauss_blur(h, 5); }, true},
    };
    std::printf("picture %u x %u, 5 runs each, median wall time\n", width, height);
    std::printf(
        "| row | wall ms (median of 5) | CPU ms, all threads | largest allocation while running |\n"
        "|---|---|---|---|\n");
    for (const auto& row : rows) {
        std::vector<double> times, cpu;
        size_t scratch = 0;
        for (int run = 0; run < 5; ++run) {
            std::copy(picture.begin(), picture.end(), pixels.begin());
            largest = 0;
            watching = true;
            const double cpuStart = CpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            row.run(&handle);
            // For jobs, the timing includes waiting for the completion event.
            if (row.job) WaitForJob();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            cpu.push_back(CpuMilliseconds() - cpuStart);
            watching = false;
            // The table reports the largest allocation over all five runs.
            scratch = std::max(scratch, largest.load());
        }
        // Index 2 of five sorted values is the median. Wall and CPU times are sorted separately,
        // so their medians may come from different runs.
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        // Sizes are in 1e6-byte MB. The image is 4 bytes a pixel, so 4000 × 3000 gives 48.0 MB.
        std::printf("| %s | %.0f | %.0f | %.1f MB (image %.1f MB) |\n", row.row, times[2], cpu[2],
                    scratch / 1e6, picture.size() * 4 / 1e6);
    }
    return 0;
}
