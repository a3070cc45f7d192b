#include "vistrel/engine/ActionBus.h"

#include <cassert>

namespace vistrel {

ActionBus& ActionBus::instance() {
    static ActionBus* bus = new ActionBus;
    return *bus;
}

void ActionBus::CheckThread() {
#ifndef NDEBUG
    // The first thread to use the bus is the UI thread; no other may.
    if (owner_ == std::thread::id()) owner_ = std::this_thread::get_id();
    assert(owner_ == std::this_thread::get_id() && "the ActionBus is used on the UI thread only");
#endif
}

void ActionBus::bind(int action, IActionListener* listener) {
    CheckThread();
    listeners_[action].push_back(listener);
}

void ActionBus::dispatch(int action, void* payload) {
    CheckThread();
    const auto it = listeners_.find(action);
    if (it == listeners_.end()) return;
    // By index over the live list, so a dispatch (one per key press) copies nothing: a listener bound
    // meanwhile lands past `count` (the list's storage may move, the map's element does not).
    const std::vector<IActionListener*>& listeners = it->second;
    const size_t count = listeners.size();
    for (size_t i = 0; i < count; ++i) listeners[i]->onAction(action, payload);
}

const char* ActionName(int id) {
    switch (id) {
#define VISTREL_ACTION_NAME(name, number, type) \
    case number:                                \
        return #name;
        VISTREL_ACTIONS(VISTREL_ACTION_NAME)
#undef VISTREL_ACTION_NAME
    }
    return nullptr;
}

}  // namespace vistrel
