#pragma once

#include <cstddef>

namespace cli {

// The few seconds of speech built into the program (a 16-bit mono WAV file).
const unsigned char* VoiceSample(size_t* size);

}  // namespace cli
