#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kelvane {

// Called after every growth of any buffer's storage when set; lets tests prove that
// warm per-block paths do not allocate. Null (and free to check) otherwise.
inline std::atomic<void (*)()> bufferGrowthObserver{nullptr};

// Growable array with 64-bit counts: one channel of samples or a PCM byte queue.
// Storage only grows (exactly to the size asked for), new storage is zeroed, and
// a failed allocation leaves the buffer as it was (Reserve then reports false).
template <typename T>
class Buffer {
    static_assert(std::is_trivially_copyable_v<T>, "Buffer holds plain samples or bytes");

  public:
    T* data = nullptr;
    int64_t capacity = 0;
    int64_t size = 0;

    Buffer() = default;
    explicit Buffer(int64_t n) { Reserve(n); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(data); }

    bool Reserve(int64_t n) {
        if (n <= capacity) return true;
        T* grown = static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
        if (grown == nullptr) return false;
        if (data != nullptr && capacity > 0)
            std::memcpy(grown, data, static_cast<size_t>(capacity) * sizeof(T));
        std::free(data);
        data = grown;
        capacity = n;
        if (auto observe = bufferGrowthObserver.load(std::memory_order_relaxed)) observe();
        return true;
    }

    bool Resize(int64_t n) {
        if (n < 0) n = 0;
        if (n == size) return true;
        if (n > size && !Reserve(n)) return false;
        size = n;
        return true;
    }

    bool Append(const T* src, int64_t n) {
        if (n <= 0) return true;
        if (!Reserve(size + n)) return false;
        std::memcpy(data + size, src, static_cast<size_t>(n) * sizeof(T));
        size += n;
        return true;
    }

    // Takes up to n elements from the front; the vacated tail of the storage reads as zeros.
    int64_t ReadFront(T* dst, int64_t n) {
        if (n > size) n = size;
        if (n <= 0 || n > capacity) return 0;
        if (dst != nullptr) std::memcpy(dst, data, static_cast<size_t>(n) * sizeof(T));
        // Only the elements in use move: a queue read in small pieces must not pay for its capacity.
        std::memmove(data, data + n, static_cast<size_t>(size - n) * sizeof(T));
        std::memset(static_cast<void*>(data + size - n), 0, static_cast<size_t>(n) * sizeof(T));
        size -= n;
        return n;
    }

    void Erase(int64_t count, int64_t pos) {
        if (pos < 0 || count <= 0) return;
        const int64_t end = std::min(pos + count, capacity);
        if (end <= pos) return;
        std::memmove(data + pos, data + end, static_cast<size_t>(capacity - end) * sizeof(T));
        std::memset(static_cast<void*>(data + capacity - (end - pos)), 0,
                    static_cast<size_t>(end - pos) * sizeof(T));
        size = std::max<int64_t>(0, size - (end - pos));
    }

    // Copies n elements from src + srcIndex to dstIndex, growing the storage; size is unchanged.
    bool Write(const T* src, int64_t n, int64_t srcIndex, int64_t dstIndex) {
        if (n <= 0 || srcIndex < 0 || dstIndex < 0) return n <= 0;
        if (!Reserve(dstIndex + n)) return false;
        std::memmove(data + dstIndex, src + srcIndex, static_cast<size_t>(n) * sizeof(T));
        return true;
    }

    void Clear() {
        std::free(data);
        data = nullptr;
        capacity = size = 0;
    }
};

}  // namespace kelvane
