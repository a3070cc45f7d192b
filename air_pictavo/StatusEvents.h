#pragma once

// Status events of the image extension: the text built from the library's event record, its
// dispatch to the host, and the "Air_Error" event a caught fault produces (the shared rules are
// platform/fre/extension/EventText.h).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fre/fre.h"
#include "platform/pictavo/PictavoLayout.h"

namespace air_pictavo {

// {"id":"<id>","code":"<code>","type":"<type>","data":<data or {}>,"desc":"<desc>"}; nullopt
// when the record has no code or type or its id is 0 (no event then).
std::optional<std::string> StatusEventText(const PictavoStatusEvent& event);

// The library's status function: dispatches the record's text to its context with its code.
// Any thread; the record (and its data buffer) is only read.
extern "C" void DispatchStatusEvent(PictavoStatusEvent* event);

// The error event for a fault caught in `function`: code "Air_Error", type "error", id and
// context the calling context, data {"error_code":"<signed code>","file_name":"<file>",
// "fun_name":"<function>","line":"<line>"}.
void DispatchErrorEvent(FREContext context, uint32_t exceptionCode, const char* fileName,
                        const char* function, int line);

}  // namespace air_pictavo
