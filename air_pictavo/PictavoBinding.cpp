#include "air_pictavo/PictavoBinding.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fre/fre.h"
#include "platform/loader/Loader.h"
#include "platform/text/Utf8.h"

namespace air_pictavo {

namespace {

PictavoEntries entries;
bool loaded = false;

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file the host runtime was loaded from, through one of its own functions.
std::optional<std::string> RuntimeFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FREDispatchStatusEventAsync), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::nullopt;
    return std::string(info.dli_fname);
}

RuntimeFileLookup runtimeFileLookup = RuntimeFile;

std::optional<std::string> CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

void Bind(void* library) {
#define AIR_PICTAVO_ENTRY(name) \
    entries.name = reinterpret_cast<decltype(entries.name)>(platform::Loader::Symbol(library, #name));
#include "air_pictavo/PictavoEntryList.h"
#undef AIR_PICTAVO_ENTRY
}

int Workspace(const std::optional<std::string>& folder, bool onlyExistingFolders) {
    if (folder) {
        platform::Loader::SetSearchDirectory(*folder);
    } else if (const std::optional<std::string> runtime = runtimeFileLookup()) {
        // The runtime is in the process: its sibling "LibAV", or the search folder stays as it is.
        const std::optional<std::string> libAv = LibAvFolderOf(*runtime);
        if (libAv && (!onlyExistingFolders || IsDirectory(*libAv)))
            platform::Loader::SetSearchDirectory(*libAv);
    } else if (const std::optional<std::string> cwd = CurrentDirectory()) {
        const std::string libAv = *cwd + "/LibAV";
        if (!onlyExistingFolders || IsDirectory(libAv)) platform::Loader::SetSearchDirectory(libAv);
    }
    for (const char* name : {pictavo::kThreadsLibraryName, pictavo::kLibraryName}) {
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

std::optional<std::string> RuntimeFileOfProcess() {
    return RuntimeFile();
}

std::optional<std::string> LibAvFolderOf(const std::string& runtimeFile) {
    const size_t at = runtimeFile.find("Adobe AIR/Versions");
    if (at == std::string::npos) return std::nullopt;
    std::string folder = runtimeFile.substr(0, at);
    folder += !folder.empty() && folder.back() == '/' ? "LibAV" : "/LibAV";
    return folder;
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
    runtimeFileLookup = lookup != nullptr ? lookup : RuntimeFile;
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
