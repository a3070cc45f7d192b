/*
 * Builds the JSON text of status events by hand: an escaper, the open head of an event object and
 * the data object of an error event. Strings are appended escaped, while data is inserted
 * unchanged. The head stops inside desc's string, so the caller must append its own members and
 * the closing quote and brace.
 */
#include "platform/fre/extension/EventText.h"

#include <cstdio>

namespace fre::extension {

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
                // The cast to unsigned char keeps bytes of 0x80 and above from counting as control
                // characters where char is signed. Eight bytes hold the six-character escape plus
                // its terminator.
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
    // A null or empty data becomes {}, so the text stays valid JSON.
    text += data != nullptr && data[0] != '\0' ? data : "{}";
    text += ",\"desc\":\"";
    if (desc != nullptr) AppendJsonEscaped(&text, desc);
    return text;
}

std::string ErrorEventData(uint32_t exceptionCode, const char* fileName, const char* function, int line) {
    // The code prints as a signed int32, so 0xFFFFFFFF appears as "-1".
    std::string data =
        "{\"error_code\":\"" + std::to_string(static_cast<int32_t>(exceptionCode)) + "\",\"file_name\":\"";
    AppendJsonEscaped(&data, fileName);
    data += "\",\"fun_name\":\"";
    AppendJsonEscaped(&data, function);
    data += "\",\"line\":\"" + std::to_string(line) + "\"}";
    return data;
}

}  // namespace fre::extension
