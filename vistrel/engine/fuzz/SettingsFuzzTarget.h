#pragma once

// The settings loader under arbitrary file content: shared by the libFuzzer program and by the
// engine's tests, which replay the committed corpus with g++ under the sanitizers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vistrel/engine/Store.h"

namespace vistrel::fuzz {

// The first field of `store` that lies outside the range the rest of the program relies on (quality
// indexes the preset table, the styles the cursor images, the hotkeys the key tables, ...), as
// "name=value"; empty when every field is in range.
std::string FieldOutOfRange(const Store& store);

// `data` becomes the settings file of a new store, which starts (defaults, then the file) twice:
// once with devices that open and once with devices that fail. Returns every range violation found,
// in the fields or in the notifications sent meanwhile, one per line; empty when there is none.
std::string LoadSettingsOnce(const uint8_t* data, size_t size);

}  // namespace vistrel::fuzz
