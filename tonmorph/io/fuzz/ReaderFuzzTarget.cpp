#include "tonmorph/io/fuzz/ReaderFuzzTarget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tonmorph/io/FFmpegFileReader.h"

namespace kelvane::io::fuzz {

namespace {

constexpr int64_t kChunk = 4096;
constexpr int64_t kMaxBytes = 16 * 1024 * 1024;  // ~95 s of stereo: more is an endless decode
constexpr auto kMaxTime = std::chrono::seconds(5);

// Reads until the reader ends, a bound is reached, or the time is up; returns the bytes read.
int64_t Drain(FFmpegFileReader& reader, int64_t limit) {
    std::vector<char> chunk(kChunk);
    int64_t total = 0;
    const auto deadline = std::chrono::steady_clock::now() + kMaxTime;
    while (total < limit && std::chrono::steady_clock::now() < deadline) {
        if (reader.Read(chunk.data(), kChunk) == kChunk) {
            total += kChunk;
        } else if (reader.IsEnded() && !reader.HasBytes(kChunk)) {
            int64_t rest = kChunk;
            reader.ReadAvailable(chunk.data(), &rest);
            return total + rest;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    return total;
}

}  // namespace

int RunReaderOnce(const uint8_t* data, size_t size) {
    // An anonymous in-memory file: the reader opens it by path like any input.
    const int fd = memfd_create("tonmorph-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        FFmpegFileReader reader;
        if (reader.Open(path.c_str()) == 0) {
            PcmFormat format;
            reader.GetFormat(&format);
            reader.DurationMs();
            reader.EstimatedBytes();
            const int64_t total = Drain(reader, kMaxBytes);
            const int64_t frames = format.bytesPerFrame > 0 ? total / format.bytesPerFrame : 0;
            reader.Seek(0);
            Drain(reader, 8 * kChunk);
            reader.Seek(frames / 2);
            Drain(reader, 8 * kChunk);
            reader.Seek(frames + 44100);
            Drain(reader, 8 * kChunk);
            reader.Stop();
            reader.Flush();
            reader.Close();
            reader.Close();  // twice: a no-op
        }
    }
    ::close(fd);
    return 0;
}

}  // namespace kelvane::io::fuzz
