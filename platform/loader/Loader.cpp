/*
 * Keeps one process-wide State, guarded by its mutex, that holds the search folder and a record of
 * handle and load count for each name. Load resolves a bare name against the folder when a regular
 * file of that name is there; otherwise it passes the name to dlopen unchanged. Each load is
 * counted under the name as given. Unload undoes one load with dlclose and drops the record when
 * its count reaches zero, so Handle and IsLoaded report only names loaded through here.
 */
#include "platform/loader/Loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

// count is the number of successful loads of a name that have not yet been undone.
struct Loaded {
    void* handle = nullptr;
    int count = 0;
};

struct State {
    std::mutex lock;
    std::string directory;
    std::map<std::string, Loaded> libraries;
};

State& TheState() {
    // A plain static: an extension linking this is itself unloaded, and must not leave it behind.
    static State state;
    return state;
}

// Only a regular file counts; a folder or a missing file leaves the name to be loaded the usual
// way.
bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void Loader::SetSearchDirectory(const std::string& directory) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.directory = directory;
}

std::string Loader::SearchDirectory() {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.directory;
}

void* Loader::Load(const std::string& name, std::string* error) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string path = name;
    // A name containing '/' is already a path and skips the folder. A folder given with or without
    // a trailing slash gets exactly one separator: "/lib" or "/lib/" plus "a.so" both give
    // "/lib/a.so".
    if (!state.directory.empty() && name.find('/') == std::string::npos) {
        const std::string inFolder = state.directory + (state.directory.back() == '/' ? "" : "/") + name;
        if (IsFile(inFolder)) path = inFolder;
    }
    // RTLD_NOW resolves every symbol now, so a missing one fails this load rather than a later
    // call. RTLD_LOCAL keeps the library's symbols out of lookups for libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* reason = dlerror();
            *error = reason != nullptr ? reason : "cannot load " + path;
        }
        return nullptr;
    }
    // The record is keyed by the requested name, not the resolved path. Each load overwrites the
    // stored handle with the latest one.
    Loaded& loaded = state.libraries[name];
    loaded.handle = handle;
    ++loaded.count;
    return handle;
}

bool Loader::IsLoaded(const std::string& name) {
    // Handle takes the mutex itself, and std::mutex is not recursive, so this must not be called
    // while the lock is already held.
    return Handle(name) != nullptr;
}

void* Loader::Handle(const std::string& name) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.libraries.find(name);
    return found != state.libraries.end() ? found->second.handle : nullptr;
}

void* Loader::Symbol(void* handle, const char* symbol) {
    return handle != nullptr && symbol != nullptr ? dlsym(handle, symbol) : nullptr;
}

bool Loader::Unload(const std::string& name) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.libraries.find(name);
    if (found == state.libraries.end()) return false;
    // Each Unload releases one dlopen reference, which matches one successful Load.
    dlclose(found->second.handle);
    if (--found->second.count == 0) state.libraries.erase(found);
    return true;
}

}  // namespace platform
