#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane::io::fuzz {

// One input of the reader fuzzer: the bytes become a file, which FFmpegFileReader opens, reads to
// the end, seeks in (start, middle, past the end) and closes. Every step is bounded (bytes read,
// time spent), so a hostile input that decodes for ever still ends; a crash, a hang beyond the
// bound or a leak is a finding. Returns 0 (libFuzzer's convention).
int RunReaderOnce(const uint8_t* data, size_t size);

}  // namespace kelvane::io::fuzz
