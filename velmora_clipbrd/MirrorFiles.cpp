#include "velmora_clipbrd/MirrorFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes `bytes` to a new file in `folder` whose name no one else uses; its path in `temporary`.
bool WriteTemporary(const std::string& folder, const uint8_t* bytes, size_t size, std::string* temporary,
                    std::string* error) {
    std::string name = folder + ".Velmora_Clipbrd-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot create a file in " + (folder.empty() ? std::string("./") : folder) + ": " +
                 std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the mirror is meant to be read like any file the user saves.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const int writeErrno = errno;
    if (close(fd) != 0 || done < size) {
        *error = "cannot write " + name + ": " + std::strerror(done < size ? writeErrno : errno);
        unlink(name.c_str());
        return false;
    }
    *temporary = std::move(name);
    return true;
}

bool ReplaceWith(const std::string& temporary, const std::string& path, std::string* error) {
    if (rename(temporary.c_str(), path.c_str()) == 0) return true;
    *error = "cannot replace " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
}

}  // namespace

std::string SizeFilePath(const std::string& target) {
    const std::string folder = FolderOf(target);
    std::string name = target.substr(folder.size());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return folder + name + ".txt";
}

std::string SizeLine(int width, int height) {
    return std::to_string(width) + "," + std::to_string(height) + "\r\n";
}

void DeleteTarget(const std::string& target) {
    unlink(target.c_str());
}

bool MirrorPicture(const std::string& target, platform::image::Image picture, int zlibLevel,
                   std::string* error) {
    const std::string folder = FolderOf(target);
    std::string pngTemporary;
    {
        std::vector<uint8_t> png;
        if (!platform::image::EncodePng(picture, &png, error, zlibLevel)) return false;
        picture = {};  // the reload below needs the memory
        if (!WriteTemporary(folder, png.data(), png.size(), &pngTemporary, error)) return false;
    }
    platform::image::Image loaded;
    if (!platform::image::ReadPngFile(pngTemporary, &loaded, error)) {
        unlink(pngTemporary.c_str());
        return false;
    }
    const int width = loaded.width, height = loaded.height;
    loaded = {};
    if (!ReplaceWith(pngTemporary, target, error)) return false;

    const std::string line = SizeLine(width, height);
    std::string sizeTemporary;
    if (!WriteTemporary(folder, reinterpret_cast<const uint8_t*>(line.data()), line.size(), &sizeTemporary,
                        error))
        return false;
    return ReplaceWith(sizeTemporary, SizeFilePath(target), error);
}

}  // namespace velmora
