#pragma once

// The image extension as the host sees it (loaded by file name through the runtime stand-in,
// one context, calls by name, status events), with either the recording library or the real
// one in a private folder.

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/fre/testing/ExtensionFixture.h"
#include "platform/pictavo/PictavoLayout.h"
#include "platform/testing/ScratchDir.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace pictavotest {

using namespace fre::host;
using namespace std::chrono_literals;

using fre::testing::kEventWait;

class ExtensionTest : public fre::testing::ExtensionFixture {
  protected:
    ExtensionTest() : ExtensionFixture(AIR_PICTAVO_LIBRARY) {}

    // A new folder holding `library` under the name the extension loads (never a file rewritten
    // in place: a library still mapped would change under the process).
    std::string FolderWith(const char* library) {
        const std::filesystem::path lib = folder.Path() / ("lib" + std::to_string(++folders_));
        std::filesystem::create_directories(lib);
        std::filesystem::copy_file(library, lib / pictavo::kLibraryName);
        return lib.string();
    }

    // setDLLPath with the folder, then a handle for `bitmap`; the handle's Number.
    FREObject Open(const std::string& libraryFolder, FREObject bitmap) {
        Call("setDLLPath", {NewString(libraryFolder + "/")});
        return Call("CreateBitmapData", {bitmap});
    }

    static PictavoBitmapHandle* HandleOf(FREObject number) {
        const std::optional<double> value = AsDouble(number);
        return value ? reinterpret_cast<PictavoBitmapHandle*>(static_cast<uintptr_t>(*value)) : nullptr;
    }

    // Waits for the job event of the given type ("complete" or "error"), keeping the others.
    std::optional<StatusEvent> WaitFor(const std::string& type, std::vector<StatusEvent>* seen = nullptr) {
        const auto until = std::chrono::steady_clock::now() + kEventWait;
        while (std::chrono::steady_clock::now() < until) {
            const std::optional<StatusEvent> event = context->WaitEvent(1s);
            if (!event) continue;
            if (seen != nullptr) seen->push_back(*event);
            if (event->level.find("\"type\":\"" + type + "\"") != std::string::npos) return event;
        }
        return std::nullopt;
    }

    platform::testing::ScratchDir folder{"air-pictavo"};
    int folders_ = 0;
};

// The recording library's text, read through the library the extension loaded.
inline std::string Recorded(const std::string& libraryFolder) {
    const std::string path = libraryFolder + "/" + pictavo::kLibraryName;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return "(not loaded)";
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedCalls"));
    std::string text = calls != nullptr ? calls() : "(no record)";
    if (auto forget = reinterpret_cast<void (*)()>(dlsym(library, "ForgetCalls"))) forget();
    dlclose(library);
    return text;
}

}  // namespace pictavotest
