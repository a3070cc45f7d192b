#include "air_pictavo/StatusEvents.h"

#include <cstdio>

namespace air_pictavo {

void AppendJsonEscaped(std::string* out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '"':
                *out += "\\\"";
                break;
            case '\\':
                *out += "\\\\";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\t':
                *out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    *out += escaped;
                } else {
                    *out += c;
                }
        }
    }
}

std::string StatusEventHead(int64_t id, const char* code, const char* type, const char* data,
                            const char* desc) {
    std::string text = "{\"id\":\"" + std::to_string(id) + "\",\"code\":\"";
    AppendJsonEscaped(&text, code);
    text += "\",\"type\":\"";
    AppendJsonEscaped(&text, type);
    text += "\",\"data\":";
    text += data != nullptr && data[0] != '\0' ? data : "{}";
    text += ",\"desc\":\"";
    if (desc != nullptr) AppendJsonEscaped(&text, desc);
    return text;
}

std::optional<std::string> StatusEventText(const PictavoStatusEvent& event) {
    if (event.code == nullptr || event.type == nullptr || event.id == 0) return std::nullopt;
    return StatusEventHead(event.id, event.code, event.type, event.data, event.desc) + "\"}";
}

extern "C" void DispatchStatusEvent(PictavoStatusEvent* event) {
    if (event == nullptr) return;
    try {
        const std::optional<std::string> text = StatusEventText(*event);
        if (!text) return;
        FREDispatchStatusEventAsync(event->context, reinterpret_cast<const uint8_t*>(event->code),
                                    reinterpret_cast<const uint8_t*>(text->c_str()));
    } catch (...) {
        // No memory for the text: this event is lost; the job's last one still follows.
    }
}

std::string ErrorEventData(uint32_t exceptionCode, const char* fileName, const char* function, int line) {
    std::string data =
        "{\"error_code\":\"" + std::to_string(static_cast<int32_t>(exceptionCode)) + "\",\"file_name\":\"";
    AppendJsonEscaped(&data, fileName);
    data += "\",\"fun_name\":\"";
    AppendJsonEscaped(&data, function);
    data += "\",\"line\":\"" + std::to_string(line) + "\"}";
    return data;
}

void DispatchErrorEvent(FREContext context, uint32_t exceptionCode, const char* fileName,
                        const char* function, int line) {
    try {
        std::string data = ErrorEventData(exceptionCode, fileName, function, line);
        PictavoStatusEvent event{};
        event.code = "Air_Error";
        event.type = "error";
        event.data = data.data();
        event.desc = "AirCinetra rise an error!";
        event.context = context;
        event.id = static_cast<int64_t>(reinterpret_cast<intptr_t>(context));
        DispatchStatusEvent(&event);
    } catch (...) {
    }
}

}  // namespace air_pictavo
