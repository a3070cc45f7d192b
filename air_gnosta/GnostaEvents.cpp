#include "air_gnosta/GnostaEvents.h"

#include "air_pictavo/StatusEvents.h"

namespace air_gnosta {

using air_pictavo::AppendJsonEscaped;

std::optional<std::string> StatusEventText(const GnostaStatusEvent& event) {
    if (event.code == nullptr || event.type == nullptr || event.id == 0) return std::nullopt;
    std::string text = air_pictavo::StatusEventHead(event.id, event.code, event.type, event.data, event.desc);
    text += "\",\"sec\":\"";
    if (event.sec != nullptr) AppendJsonEscaped(&text, event.sec);
    return text + "\"}";
}

extern "C" void GnostaDispatchStatusEvent(GnostaStatusEvent* event) {
    if (event == nullptr) return;
    try {
        const std::optional<std::string> text = StatusEventText(*event);
        if (!text) return;
        FREDispatchStatusEventAsync(event->context, reinterpret_cast<const uint8_t*>(event->code),
                                    reinterpret_cast<const uint8_t*>(text->c_str()));
    } catch (...) {
        // No memory for the text: this event is lost.
    }
}

void DispatchErrorEvent(FREContext context, uint32_t exceptionCode, const char* function, int line) {
    try {
        std::string data = air_pictavo::ErrorEventData(exceptionCode, "AirGnosta", function, line);
        GnostaStatusEvent event{};
        event.code = "Air_Error";
        event.type = "error";
        event.data = data.data();
        event.desc = "AirGnosta rise an error!";
        event.context = context;
        event.id = static_cast<int64_t>(reinterpret_cast<intptr_t>(context));
        GnostaDispatchStatusEvent(&event);
    } catch (...) {
    }
}

}  // namespace air_gnosta
