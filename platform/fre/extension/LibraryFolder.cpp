/*
 * Works out the folder where an extension looks for its LibAV libraries. When the runtime's file
 * path is known, it is derived from that path; otherwise it sits under the current directory. The
 * runtime file is found by asking the dynamic loader which loaded object holds
 * FREDispatchStatusEventAsync.
 */
#include "platform/fre/extension/LibraryFolder.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fre/fre.h"

namespace fre::extension {

namespace {

bool IsDirectory(const std::string& path) {
    // stat follows symbolic links, so a link to a directory counts as one.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> CurrentDirectory() {
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles until the path
    // fits. Any other error gives nullopt.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

}  // namespace

std::optional<std::string> LibAvFolderOf(const std::string& runtimeFile) {
    // "/opt/x/Adobe AIR/Versions/1.0/lib.so" is cut to "/opt/x/" and gives "/opt/x/LibAV". A match
    // at the start leaves an empty folder, which gives "/LibAV".
    const size_t at = runtimeFile.find("Adobe AIR/Versions");
    if (at == std::string::npos) return std::nullopt;
    std::string folder = runtimeFile.substr(0, at);
    folder += !folder.empty() && folder.back() == '/' ? "LibAV" : "/LibAV";
    return folder;
}

std::optional<std::string> RuntimeFileOfProcess() {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object.
    if (dladdr(reinterpret_cast<void*>(&FREDispatchStatusEventAsync), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::nullopt;
    return std::string(info.dli_fname);
}

std::optional<std::string> DefaultLibraryFolder(const std::optional<std::string>& runtimeFile,
                                                bool onlyExisting) {
    std::optional<std::string> folder;
    if (runtimeFile) {
        folder = LibAvFolderOf(*runtimeFile);
    } else if (const std::optional<std::string> cwd = CurrentDirectory()) {
        folder = *cwd + "/LibAV";
    }
    // A known runtime file without the marker yields nullopt and does not fall back to the current
    // directory. The folder is checked only when onlyExisting is set.
    if (folder && onlyExisting && !IsDirectory(*folder)) return std::nullopt;
    return folder;
}

}  // namespace fre::extension
