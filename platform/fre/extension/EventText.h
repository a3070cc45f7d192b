#pragma once

// Status events of the extensions: the text built from a library's event record, its dispatch to
// the host, and the "Air_Error" event a caught fault produces. Texts grow as needed; code, type and
// desc are JSON-escaped, data is inserted as the JSON it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fre/fre.h"

namespace fre::extension {

void AppendJsonEscaped(std::string* out, std::string_view text);

// {"error_code":"<signed code>","file_name":"<file>","fun_name":"<function>","line":"<line>"}
std::string ErrorEventData(uint32_t exceptionCode, const char* fileName, const char* function, int line);

// {"id":"<id>","code":"..","type":"..","data":<data or {}>,"desc":"<desc> -- open after desc's
// text, for the caller to add its members and the closing '"}'. Code and type are required.
std::string StatusEventHead(int64_t id, const char* code, const char* type, const char* data,
                            const char* desc);

// Dispatches the text `makeText` gives for a library's event record to the record's context, with
// its code; a record without an event (nullopt) sends nothing. Any thread; the record is only read.
template <typename Event, typename MakeText>
void DispatchEventRecord(const Event* event, MakeText makeText) {
    if (event == nullptr) return;
    try {
        const std::optional<std::string> text = makeText(*event);
        if (!text) return;
        FREDispatchStatusEventAsync(event->context, reinterpret_cast<const uint8_t*>(event->code),
                                    reinterpret_cast<const uint8_t*>(text->c_str()));
    } catch (...) {
        // No memory for the text: this event is lost; a job's last one still follows.
    }
}

// The error event for a fault caught in `function`, sent through the extension's `dispatch`: code
// "Air_Error", type "error", the extension's `desc`, id and context the calling context, data
// ErrorEventData.
template <typename Event>
void DispatchErrorRecord(void (*dispatch)(Event*), FREContext context, uint32_t exceptionCode,
                         const char* fileName, const char* desc, const char* function, int line) {
    try {
        std::string data = ErrorEventData(exceptionCode, fileName, function, line);
        Event event{};
        event.code = "Air_Error";
        event.type = "error";
        event.data = data.data();
        event.desc = desc;
        event.context = context;
        event.id = static_cast<int64_t>(reinterpret_cast<intptr_t>(context));
        dispatch(&event);
    } catch (...) {
    }
}

}  // namespace fre::extension
