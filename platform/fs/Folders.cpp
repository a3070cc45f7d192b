#include "platform/fs/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::fs {

namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeOne(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // Another process may have made it meanwhile; anything else in the way is a failure.
    return errno == EEXIST && IsFolder(path);
}

}  // namespace

bool MakeDirectories(const std::string& path) {
    if (path.empty() || IsFolder(path)) return true;
    // Each prefix that ends before a "/" is a folder of the path; a leading "/" is the root.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;  // "a//b"
        const std::string prefix = path.substr(0, slash);
        if (!IsFolder(prefix) && !MakeOne(prefix)) return false;
    }
    return path.back() == '/' ? IsFolder(path) : MakeOne(path);
}

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "";
}

}  // namespace platform::fs
