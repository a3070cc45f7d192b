#include "tonmorph/render/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/text/Utf8.h"
#include "tonmorph/io/FFmpegFileReader.h"
#include "tonmorph/node/Buffer.h"
#include "tonmorph/render/EmbeddedResources.h"

namespace kelvane::render {

using platform::text::Utf8ToWide;
using platform::text::WideToUtf8;

namespace {

constexpr int64_t kChunkBytes = 4096;

struct State {
    std::mutex lock;
    std::wstring directory;  // as set by the host; empty: the private directory
    std::string privateDir;  // created on first need
    std::map<int32_t, std::wstring> extracted;
    Buffer<char> scratch;  // decoded PCM of the last resource loaded
    io::PcmFormat format;
};

State& Shared() {
    static State state;
    return state;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when `path` is a directory afterwards. Something else at the path is a failure, not "exists".
bool EnsureDirectory(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsDirectory(path);
}

std::string PrivateDirectory(State& s) {
    if (!s.privateDir.empty() && IsDirectory(s.privateDir)) return s.privateDir;
    s.privateDir.clear();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tonmorph-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) s.privateDir = pattern;  // mode 0700
    return s.privateDir;
}

// Writes the bytes under a fresh name made with O_EXCL in the same directory, then renames it over
// `path`. The rename replaces whatever name is there without opening it, and fails for a directory
// or, in a sticky folder, for another user's file.
bool WriteNewFile(const std::string& path, const unsigned char* data, size_t size) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    if (close(fd) != 0) ok = false;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// Extractions that could not write their file, counted for the render service: an effect built
// while the count grew did not get its sounds.
std::atomic<int64_t> extractionFailures{0};

std::string ExtractLocked(State& s, int32_t id, const std::wstring& type) {
    const auto known = s.extracted.find(id);
    if (known != s.extracted.end()) return WideToUtf8(known->second);

    // The type becomes part of the file name: it must not lead out of the directory.
    if (type.empty() || type.find_first_of(L"/\\") != std::wstring::npos ||
        type.find(L'\0') != std::wstring::npos || type == L"." || type == L"..") {
        return kNotExistResource;
    }
    std::string dir = s.directory.empty() ? PrivateDirectory(s) : WideToUtf8(s.directory);
    if (dir.empty()) {
        ++extractionFailures;
        return kNotExistResource;
    }
    if (dir.back() != '/') dir.push_back('/');
    const std::string path = dir + std::to_string(id) + "." + WideToUtf8(type);

    // An id that is not embedded still gives a file, an empty one, which the reader refuses.
    const EmbeddedResource* resource = FindEmbeddedResource(id, type);
    const unsigned char* data = resource != nullptr ? resource->data : nullptr;
    const size_t size = resource != nullptr ? resource->size : 0;
    if (!WriteNewFile(path, data, size)) {
        ++extractionFailures;
        return kNotExistResource;
    }
    s.extracted[id] = Utf8ToWide(path);
    return path;
}

// Appends to the scratch. The reader's estimate is only a hint: past it the scratch doubles instead
// of growing by one chunk at a time, which would copy it whole for every chunk.
bool AppendToScratch(State& s, const char* bytes, int64_t n) {
    Buffer<char>& b = s.scratch;
    if (b.size + n > b.capacity && !b.Reserve(std::max(b.size + n, 2 * b.capacity))) return false;
    return b.Append(bytes, n);
}

int64_t DecodeLocked(State& s, const char* path) {
    io::FFmpegFileReader reader;
    const int16_t rc = reader.Open(path != nullptr ? path : "");
    if (rc < 0) {
        s.format = io::PcmFormat{};
        return rc;
    }
    reader.GetFormat(&s.format);
    const int32_t estimate = reader.EstimatedBytes();
    if (estimate > 0) s.scratch.Reserve(s.scratch.size + estimate);

    char chunk[kChunkBytes];
    int64_t total = 0;
    for (;;) {
        if (reader.IsEnded() && !reader.HasBytes(kChunkBytes)) {
            int64_t rest = kChunkBytes;
            reader.ReadAvailable(chunk, &rest);
            if (rest > 0 && AppendToScratch(s, chunk, rest)) total += rest;
            reader.Stop();
            reader.Close();
            return total;
        }
        const int64_t got = reader.Read(chunk, kChunkBytes);
        if (got > 0) {
            if (AppendToScratch(s, chunk, got)) total += got;
        } else {
            // Read never waits for the decoding thread: give it the core instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace

int64_t ExtractionFailures() {
    return extractionFailures.load();
}

int32_t SetExtractTempPath(const char* directory) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.directory = Utf8ToWide(directory != nullptr ? directory : "");
    const std::string path = WideToUtf8(s.directory);
    if (path.empty()) return 0;
    // Every level in turn: "/a/b/c" creates /a, /a/b, then /a/b/c. The root has no name to create.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' && !EnsureDirectory(path.substr(0, i))) return kDirectoryNotCreated;
    }
    return EnsureDirectory(path) ? 0 : kDirectoryNotCreated;
}

int32_t DisposeAllTemps() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& [id, path] : s.extracted) unlink(WideToUtf8(path).c_str());
    s.extracted.clear();
    if (!s.privateDir.empty() && rmdir(s.privateDir.c_str()) == 0) s.privateDir.clear();
    return 0;
}

std::string ExtractResource(int32_t resourceId, const std::wstring& type) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return ExtractLocked(s, resourceId, type);
}

int32_t LoadResourceIntoBus(int32_t resourceId, AudioBus* bus) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scratch.Resize(0);
    const std::string path = ExtractLocked(s, resourceId, L"wav");
    const int64_t decoded = DecodeLocked(s, path.c_str());
    if (bus == nullptr) return 0;
    if (decoded <= 0 || s.format.channels <= 0) {
        bus->SetFrames(0);
        return 0;
    }
    const int64_t consumed =
        bus->Deinterleave(s.scratch.data, s.scratch.size, s.format.bitsPerSample, s.format.channels, 0);
    return static_cast<int32_t>(std::min<int64_t>(consumed, INT32_MAX));
}

int64_t DecodeFileToPcm(const char* path) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return DecodeLocked(s, path);
}

std::wstring ExtractionDirectory() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.directory;
}

std::map<int32_t, std::wstring> ExtractedFiles() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.extracted;
}

io::PcmFormat PcmScratchFormat() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.format;
}

int64_t PcmScratchBytes() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.scratch.size;
}

}  // namespace kelvane::render
