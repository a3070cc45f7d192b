#pragma once

// Where an extension finds the library it loads at run time: a "LibAV" folder beside the host
// runtime's "Adobe AIR" folder, or one the application names.

#include <optional>
#include <string>

namespace fre::extension {

// The "LibAV" folder beside the runtime whose library file is `runtimeFile`: the text before
// "Adobe AIR/Versions" plus "LibAV" (with a "/" between unless one is there); nullopt when the
// file name holds no such folder.
std::optional<std::string> LibAvFolderOf(const std::string& runtimeFile);

// The file the host runtime in this process was loaded from (through one of its functions);
// nullopt without a runtime.
std::optional<std::string> RuntimeFileOfProcess();

// The search folder when the application names none: with a runtime (`runtimeFile`) its sibling
// "LibAV", without one the current directory's "LibAV". Nullopt leaves the search folder as it is:
// the runtime's path has no such folder, or `onlyExisting` and the folder is not there.
std::optional<std::string> DefaultLibraryFolder(const std::optional<std::string>& runtimeFile,
                                                bool onlyExisting);

}  // namespace fre::extension
