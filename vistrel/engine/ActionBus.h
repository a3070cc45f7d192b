#pragma once

// The process-wide table through which the windows and the engine talk: action id -> listeners.
// All bindings and dispatches happen on the UI thread, so the bus takes no lock.

#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vistrel/engine/Actions.h"

namespace vistrel {

class IActionListener {
  public:
    virtual void onAction(int action, void* payload) = 0;

  protected:
    ~IActionListener() = default;
};

class ActionBus {
  public:
    // The process's bus, made on first use and never destroyed (listeners may still dispatch while
    // the process ends).
    static ActionBus& instance();

    ActionBus() = default;
    ActionBus(const ActionBus&) = delete;
    ActionBus& operator=(const ActionBus&) = delete;

    // Appends `listener` to the id's list; bound twice, it is called twice. The bus does not own it.
    void bind(int action, IActionListener* listener);

    // Calls every listener of the id in binding order, synchronously; a listener bound during the
    // dispatch is not called by it. Allocates nothing.
    void dispatch(int action, void* payload);

    // The typed form: the payload's type follows from the id.
    template <int Id>
    void dispatch(typename ActionPayload<Id>::type* payload) {
        dispatch(Id, static_cast<void*>(
                         const_cast<std::remove_const_t<typename ActionPayload<Id>::type>*>(payload)));
    }

  private:
    void CheckThread();

    std::unordered_map<int, std::vector<IActionListener*>> listeners_;
#ifndef NDEBUG
    std::thread::id owner_;
#endif
};

}  // namespace vistrel
