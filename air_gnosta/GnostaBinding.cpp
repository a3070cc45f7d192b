#include "air_gnosta/GnostaBinding.h"

#include <atomic>
#include <optional>

#include "platform/fre/extension/LibraryFolder.h"
#include "platform/loader/Loader.h"
#include "platform/text/Utf8.h"

namespace air_gnosta {

namespace {

std::atomic<GnostaFunction> entry{nullptr};
// The name the library was loaded under (the loader counts loads per name); empty while unloaded.
std::string loadedName;

// Loads path + file name unless the library is already in; then binds the entry.
int LoadAndBind(const std::string& folder) {
    if (loadedName.empty()) {
        const std::string name = folder + gnosta::kLibraryName;
        if (platform::Loader::Load(name) == nullptr) return -1;
        loadedName = name;
    }
    void* library = platform::Loader::Handle(loadedName);
    if (library == nullptr) return -1;
    entry.store(reinterpret_cast<GnostaFunction>(platform::Loader::Symbol(library, gnosta::kEntryName)));
    return 0;
}

}  // namespace

GnostaFunction Entry() {
    return entry.load();
}

int LoadWide(const std::wstring& wideFolder) {
    const std::string folder = platform::text::WideToUtf8(wideFolder);
    if (!folder.empty()) {
        platform::Loader::SetSearchDirectory(folder);
    } else if (const std::optional<std::string> libAv =
                   fre::extension::DefaultLibraryFolder(fre::extension::RuntimeFileOfProcess(), false)) {
        platform::Loader::SetSearchDirectory(*libAv);
    }
    return LoadAndBind(folder);
}

int LoadNarrow(const std::string& folder) {
    platform::Loader::SetSearchDirectory(folder);
    return LoadAndBind(folder);
}

void Unload() {
    entry.store(nullptr);
    if (!loadedName.empty()) platform::Loader::Unload(loadedName);
    loadedName.clear();
}

}  // namespace air_gnosta
