#pragma once

#include <string>

namespace platform {

// Run-time library loading with a process-wide search folder: a library is taken from that
// folder when the file is there, else found by name the usual way. Loads are counted per
// name, so "is it loaded" means loaded through this loader. Thread-safe.
class Loader {
  public:
    static void SetSearchDirectory(const std::string& directory);
    static std::string SearchDirectory();

    // A handle (one more load of `name`), or null with the reason in *error.
    static void* Load(const std::string& name, std::string* error = nullptr);
    static bool IsLoaded(const std::string& name);
    // The handle of a loaded name, or null.
    static void* Handle(const std::string& name);
    static void* Symbol(void* handle, const char* symbol);
    // Undoes one load of `name`; false when it is not loaded.
    static bool Unload(const std::string& name);
};

}  // namespace platform
