#pragma once

#include <cstdint>
#include <string>

namespace platform::instance {

enum LockResult : int32_t {
    kLockTaken = 0,
    kLockHeldElsewhere = -1,  // another process of this user holds the lock
    kLockUnavailable = -2,    // the lock file cannot be opened or locked (the reason is in `error`)
};

// One instance per user session: an exclusive `flock` on
// $XDG_RUNTIME_DIR/NAME.lock (else /tmp/NAME-UID.lock), held until the object is destroyed or the
// process ends. The file is never removed, so a second process always locks the same file.
class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    int32_t Acquire(const std::string& name, std::string* error);
    const std::string& Path() const { return path_; }

    static std::string PathFor(const std::string& name);

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform::instance
