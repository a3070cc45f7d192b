/*
 * Folder helpers. The wide path is converted to ANSI before folders are created, and only '/'
 * counts as a separator when the folder part is split off.
 */
#include "vistrel/engine/Directory.h"

#include "platform/fs/Folders.h"
#include "vistrel/engine/Text.h"

namespace vistrel {

bool ensureDirectory(const std::wstring& path) {
    return platform::fs::MakeDirectories(WideToAnsi(path));
}

std::wstring DirectoryPart(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace vistrel
