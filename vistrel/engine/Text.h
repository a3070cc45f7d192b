#pragma once

// The recorder's narrow ("ANSI") texts are UTF-8 and its wide texts UTF-32; both directions go
// through the project's one codec, which keeps stray bytes so any file name survives a round trip.

#include <string>
#include <string_view>

#include "platform/text/Utf8.h"

namespace vistrel {

inline std::wstring AnsiToWide(std::string_view text) {
    return platform::text::Utf8ToWide(text);
}
inline std::string WideToAnsi(std::wstring_view text) {
    return platform::text::WideToUtf8(text);
}

}  // namespace vistrel
