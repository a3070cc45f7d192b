#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// UTF-8 <-> UTF-32 for narrow and wide path strings, without locale functions. A byte that is not
// part of a valid UTF-8 sequence becomes U+DC80 + byte and converts back to that byte, so that any
// file name survives the round trip.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace platform::text
