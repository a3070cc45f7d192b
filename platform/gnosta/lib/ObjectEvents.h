#pragma once

// Status events of the library's objects: sent through the function and to the context the
// extension stored in the object's head; nothing when none is stored.

#include <string>

#include "platform/gnosta/GnostaLayout.h"

namespace gnosta {

inline void SendObjectEvent(GnostaObjectHead* head, const char* code, const char* type,
                            const std::string& data) {
    const GnostaStatusFunction function = __atomic_load_n(&head->statusFunction, __ATOMIC_ACQUIRE);
    if (function == nullptr) return;
    std::string buffer = data;  // the record lends a writable buffer
    GnostaStatusEvent event{};
    event.code = code;
    event.type = type;
    event.data = buffer.data();
    event.context = __atomic_load_n(&head->context, __ATOMIC_ACQUIRE);
    event.id = static_cast<int64_t>(reinterpret_cast<intptr_t>(head));
    function(&event);
}

}  // namespace gnosta
