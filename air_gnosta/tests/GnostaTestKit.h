#pragma once

// The recognition extension as the host sees it (loaded through the runtime stand-in, one
// context, calls by name, status events), bound to the recording library in a private folder.

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/fre/testing/ExtensionFixture.h"
#include "platform/gnosta/GnostaLayout.h"
#include "platform/testing/ScratchDir.h"

namespace gnostatest {

using namespace fre::host;
using namespace std::chrono_literals;

using fre::testing::kEventWait;

class ExtensionTest : public fre::testing::ExtensionFixture {
  protected:
    ExtensionTest() : ExtensionFixture(AIR_GNOSTA_LIBRARY) {}

    // A folder holding `library` under the name the extension loads, with its trailing "/".
    std::string FolderWith(const char* library) {
        std::filesystem::create_directories(folder.Path() / "lib");
        std::filesystem::copy_file(library, folder.Path() / "lib" / gnosta::kLibraryName,
                                   std::filesystem::copy_options::overwrite_existing);
        return (folder.Path() / "lib").string() + "/";
    }

    // Binds the recording library, freshly scripted.
    void BindRecorder() {
        libraryFolder = FolderWith(GNOSTA_RECORDER);
        Call("setDLLPath", {NewString(libraryFolder)});
        Script<void (*)()>("ScriptReset")();
        Recorded();
    }

    template <typename Function>
    Function Script(const char* name) {
        void* library = dlopen((libraryFolder + gnosta::kLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr) << "the recording library is not loaded";
        auto function = reinterpret_cast<Function>(dlsym(library, name));
        dlclose(library);
        return function;
    }

    // The commands sent since the last look, addresses written as "P".
    std::string Recorded() {
        const std::string text = Script<const char* (*)()>("RecordedCalls")();
        Script<void (*)()>("ForgetCalls")();
        return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "P");
    }

    static GnostaObjectHead* HeadOf(FREObject number) {
        const std::optional<double> value = AsDouble(number);
        return value ? reinterpret_cast<GnostaObjectHead*>(static_cast<uintptr_t>(*value)) : nullptr;
    }

    platform::testing::ScratchDir folder{"air-gnosta"};
    std::string libraryFolder;
};

}  // namespace gnostatest
