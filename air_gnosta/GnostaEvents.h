#pragma once

// The recognition extension's status events: the text of a library's event record, its
// dispatch, and the "Air_Error" event of a caught fault.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fre/fre.h"
#include "platform/gnosta/GnostaLayout.h"

namespace air_gnosta {

// {"id":"<id>","code":"..","type":"..","data":<data or {}>,"desc":"..","sec":".."}, code, type,
// desc and sec JSON-escaped; nullopt without code or type or with id 0. The in-place flag gives
// the same text (the caller's buffer is never written).
std::optional<std::string> StatusEventText(const GnostaStatusEvent& event);

// The status function stored in camera and gesture objects; any thread.
extern "C" void GnostaDispatchStatusEvent(GnostaStatusEvent* event);

// Code "Air_Error", type "error", desc "AirGnosta rise an error!", id and context the calling
// context, data {"error_code":"<signed>","file_name":"AirGnosta","fun_name":..,"line":".."}.
void DispatchErrorEvent(FREContext context, uint32_t exceptionCode, const char* function, int line);

}  // namespace air_gnosta
