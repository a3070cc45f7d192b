/*
 * Turns a library's status record into the JSON text the host receives and hands records to the
 * shared dispatcher. GnostaDispatchStatusEvent is the callback stored in camera and gesture heads,
 * and DispatchErrorEvent sends caught faults through that same callback.
 */
#include "air_gnosta/GnostaEvents.h"

#include "platform/fre/extension/EventText.h"

namespace air_gnosta {

std::optional<std::string> StatusEventText(const GnostaStatusEvent& event) {
    if (event.code == nullptr || event.type == nullptr || event.id == 0) return std::nullopt;
    std::string text =
        fre::extension::StatusEventHead(event.id, event.code, event.type, event.data, event.desc);
    // StatusEventHead ends inside the open desc string. This closes it and adds sec, which stays
    // empty when the record's sec is null.
    text += "\",\"sec\":\"";
    if (event.sec != nullptr) fre::extension::AppendJsonEscaped(&text, event.sec);
    return text + "\"}";
}

extern "C" void GnostaDispatchStatusEvent(GnostaStatusEvent* event) {
    fre::extension::DispatchEventRecord(event, StatusEventText);
}

void DispatchErrorEvent(FREContext context, uint32_t exceptionCode, const char* function, int line) {
    fre::extension::DispatchErrorRecord(GnostaDispatchStatusEvent, context, exceptionCode, "AirGnosta",
                                        "AirGnosta rise an error!", function, line);
}

}  // namespace air_gnosta
