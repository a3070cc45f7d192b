/*
 * Holds the process-wide entry table and loaded flag. Workspace picks a search folder, loads the
 * threading runtime and then the library, and binds each entry by name; Entries and IsLoaded read
 * that state, and UnloadPictavo ends the library's jobs, unloads it and resets both.
 */
#include "air_pictavo/PictavoBinding.h"

#include <sys/stat.h>

#include "platform/fre/extension/LibraryFolder.h"
#include "platform/loader/Loader.h"
#include "platform/text/Utf8.h"

namespace air_pictavo {

namespace {

PictavoEntries entries;
bool loaded = false;

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

RuntimeFileLookup runtimeFileLookup = fre::extension::RuntimeFileOfProcess;

void Bind(void* library) {
// Expands once per name in PictavoEntryList.h, storing the symbol of the same name cast to that
// entry's pointer type.
#define AIR_PICTAVO_ENTRY(name) \
    entries.name = reinterpret_cast<decltype(entries.name)>(platform::Loader::Symbol(library, #name));
#include "air_pictavo/PictavoEntryList.h"
#undef AIR_PICTAVO_ENTRY
}

int Workspace(const std::optional<std::string>& folder, bool onlyExistingFolders) {
    if (folder) {
        platform::Loader::SetSearchDirectory(*folder);
    } else if (const std::optional<std::string> libAv =
                   fre::extension::DefaultLibraryFolder(runtimeFileLookup(), onlyExistingFolders)) {
        platform::Loader::SetSearchDirectory(*libAv);
    }
    for (const char* name : {pictavo::kThreadsLibraryName, pictavo::kLibraryName}) {
        // Libraries already loaded are skipped, so a repeat call only rebinds.
        if (platform::Loader::IsLoaded(name)) continue;
        // A named folder must hold the library itself; the threading runtime is the system's.
        if (folder && name == pictavo::kLibraryName &&
            !IsFile(*folder + (folder->empty() || folder->back() != '/' ? "/" : "") + name)) {
            return -1;
        }
        if (platform::Loader::Load(name) == nullptr) return -1;
    }
    void* library = platform::Loader::Handle(pictavo::kLibraryName);
    if (library == nullptr) return -1;
    // Set only after both loads succeed and the library's handle is found.
    loaded = true;
    Bind(library);
    return 0;
}

}  // namespace

const PictavoEntries& Entries() {
    return entries;
}

bool IsLoaded() {
    return loaded;
}

int SetDllWorkspaceW(const std::wstring* folder) {
    return Workspace(
        folder != nullptr ? std::optional<std::string>(platform::text::WideToUtf8(*folder)) : std::nullopt,
        false);
}

int SetDllWorkspaceA(const std::string* folder) {
    return Workspace(folder != nullptr ? std::optional<std::string>(*folder) : std::nullopt, true);
}

void SetRuntimeFileLookup(RuntimeFileLookup lookup) {
    // Null restores the default lookup.
    runtimeFileLookup = lookup != nullptr ? lookup : fre::extension::RuntimeFileOfProcess;
}

void UnloadPictavo() {
    // Its jobs call back into this extension: they end first, whether or not the unload really
    // unmaps the library.
    if (entries.image_jobs_end != nullptr) entries.image_jobs_end();
    if (platform::Loader::IsLoaded(pictavo::kLibraryName)) platform::Loader::Unload(pictavo::kLibraryName);
    entries = PictavoEntries{};
    loaded = false;
}

}  // namespace air_pictavo
