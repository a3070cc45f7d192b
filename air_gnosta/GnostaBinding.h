#pragma once

// Finding, loading and binding the recognition library's one entry. The library lives in a
// "LibAV" folder beside the host runtime's "Adobe AIR" folder, or in a folder the application
// names; a named folder is joined to the file name as it is, so it must end in "/".

#include <string>

#include "platform/gnosta/GnostaLayout.h"

namespace air_gnosta {

// The bound entry, or null. Any thread.
GnostaFunction Entry();

// The wide loader: 0 when the library is loaded (bound or not), -1 otherwise. An empty folder
// takes the runtime's sibling "LibAV" (or, without a runtime, the current directory's) as the
// search folder and loads the library by name.
int LoadWide(const std::wstring& folder);
// The narrow loader: an existing folder only; the same join.
int LoadNarrow(const std::string& folder);

// Clears the binding and unloads the library once; the library ends its threads on unload.
void Unload();

}  // namespace air_gnosta
