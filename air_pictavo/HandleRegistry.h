#pragma once

// The bitmap handles the extension made and has not closed. A handle Number from the host is
// used only when it names one of them, so a stale or invented Number never reaches the library.

#include <cstdint>

#include "platform/pictavo/PictavoLayout.h"

namespace air_pictavo {

void RegisterHandle(PictavoBitmapHandle* handle);
// The live handle with that address, or null.
PictavoBitmapHandle* FindHandle(uint64_t address);
// Forgets the handle; false when it was not live.
bool UnregisterHandle(PictavoBitmapHandle* handle);
// Frees every live handle (the extension is going; the library's jobs have ended).
void FreeAllHandles();

}  // namespace air_pictavo
