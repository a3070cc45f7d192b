/*
 * Builds event text from a library status record, producing none when the record lacks code or
 * type or has id 0, and hands records to the shared dispatcher; error events are sent through that
 * same DispatchStatusEvent.
 */
#include "air_pictavo/StatusEvents.h"

#include "platform/fre/extension/EventText.h"

namespace air_pictavo {

std::optional<std::string> StatusEventText(const PictavoStatusEvent& event) {
    if (event.code == nullptr || event.type == nullptr || event.id == 0) return std::nullopt;
    return fre::extension::StatusEventHead(event.id, event.code, event.type, event.data, event.desc) + "\"}";
}

extern "C" void DispatchStatusEvent(PictavoStatusEvent* event) {
    fre::extension::DispatchEventRecord(event, StatusEventText);
}

void DispatchErrorEvent(FREContext context, uint32_t exceptionCode, const char* fileName,
                        const char* function, int line) {
    fre::extension::DispatchErrorRecord(DispatchStatusEvent, context, exceptionCode, fileName,
                                        "AirCinetra rise an error!", function, line);
}

}  // namespace air_pictavo
