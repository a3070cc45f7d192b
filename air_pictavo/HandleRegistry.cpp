/*
 * Keeps the addresses of live bitmap handles in a mutex-guarded set: RegisterHandle adds one,
 * FindHandle turns a host Number back into a pointer only when the set holds it, UnregisterHandle
 * removes one, and FreeAllHandles frees and forgets them all.
 */
#include "air_pictavo/HandleRegistry.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace air_pictavo {

namespace {

std::mutex lock;
std::unordered_set<uintptr_t> live;

}  // namespace

void RegisterHandle(PictavoBitmapHandle* handle) {
    std::lock_guard<std::mutex> guard(lock);
    live.insert(reinterpret_cast<uintptr_t>(handle));
}

PictavoBitmapHandle* FindHandle(uint64_t address) {
    std::lock_guard<std::mutex> guard(lock);
    // Address 0 never names a handle.
    if (address == 0 || live.count(static_cast<uintptr_t>(address)) == 0) return nullptr;
    return reinterpret_cast<PictavoBitmapHandle*>(static_cast<uintptr_t>(address));
}

bool UnregisterHandle(PictavoBitmapHandle* handle) {
    std::lock_guard<std::mutex> guard(lock);
    return live.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

void FreeAllHandles() {
    std::lock_guard<std::mutex> guard(lock);
    for (const uintptr_t address : live) std::free(reinterpret_cast<void*>(address));
    live.clear();
}

}  // namespace air_pictavo
