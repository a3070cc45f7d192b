#pragma once

// Finding, loading and binding the image library. The library lives in a "LibAV" folder beside
// the host runtime's "Adobe AIR" folder, or in a folder the application names.

#include <optional>
#include <string>

#include "platform/fre/extension/LibraryFolder.h"
#include "platform/pictavo/Pictavo.h"

namespace air_pictavo {

// One pointer per library entry; null while unbound.
struct PictavoEntries {
#define AIR_PICTAVO_ENTRY(name) decltype(&::name) name = nullptr;
#include "air_pictavo/PictavoEntryList.h"
#undef AIR_PICTAVO_ENTRY
};

// The process-wide binding table, written only by the loader on the host's thread.
const PictavoEntries& Entries();
bool IsLoaded();

// The library's folder rules are the extensions' shared ones.
using fre::extension::LibAvFolderOf;
using fre::extension::RuntimeFileOfProcess;

// Loads the threading runtime and the library and binds every entry; 0 on success, -1 on
// failure. With a folder the library must be in it ("/" added when the folder lacks one); without
// one the search folder is chosen as above, else the current directory's "LibAV". The narrow
// variant uses a chosen folder only when it exists.
int SetDllWorkspaceW(const std::wstring* folder);
int SetDllWorkspaceA(const std::string* folder);

// Where the loader learns the runtime's library file (default: from the runtime's own code).
// Tests replace it to take the branch for a process without the runtime.
using RuntimeFileLookup = std::optional<std::string> (*)();
void SetRuntimeFileLookup(RuntimeFileLookup lookup);

// Unloads the library once and clears the table and the loaded flag; jobs of the library end
// before its unload returns.
void UnloadPictavo();

}  // namespace air_pictavo
