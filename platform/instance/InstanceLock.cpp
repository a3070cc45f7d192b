/*
 * Implements the per-user single-instance lock. Acquire opens the file named by PathFor, creating
 * it if needed, and takes a non-blocking exclusive flock. The descriptor is kept in fd_, so the
 * lock lasts until the destructor closes it.
 */
#include "platform/instance/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::instance {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

std::string InstanceLock::PathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to /tmp, where the user id in the file name
    // keeps different users' locks apart.
    if (runtime != nullptr && runtime[0] != '\0') return std::string(runtime) + "/" + name + ".lock";
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

int32_t InstanceLock::Acquire(const std::string& name, std::string* error) {
    path_ = PathFor(name);
    // O_NOFOLLOW: in the shared /tmp another user's link must not make us open their file.
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot open " + path_ + ": " + std::strerror(errno);
        return kLockUnavailable;
    }
    // LOCK_NB makes a lock already held elsewhere fail at once with EWOULDBLOCK instead of
    // waiting. errno is saved before close can overwrite it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        close(fd);
        if (reason == EWOULDBLOCK) return kLockHeldElsewhere;
        *error = "cannot lock " + path_ + ": " + std::strerror(reason);
        return kLockUnavailable;
    }
    // A second successful Acquire on the same object closes the earlier descriptor, which releases
    // that lock. path_ names the newest file even when Acquire fails.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    return kLockTaken;
}

}  // namespace platform::instance
