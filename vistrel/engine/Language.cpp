/*
 * Holds the UI language flag in one process-wide atomic; relaxed loads and stores are enough for a
 * single int that needs no ordering with other data.
 */
#include "vistrel/engine/Language.h"

#include <atomic>

namespace vistrel {

namespace {
std::atomic<int> language{0};
}

int UiLanguage() {
    return language.load(std::memory_order_relaxed);
}
void SetUiLanguage(int flag) {
    language.store(flag, std::memory_order_relaxed);
}

}  // namespace vistrel
