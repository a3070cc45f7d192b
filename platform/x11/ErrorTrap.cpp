#include "platform/x11/ErrorTrap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::x11 {

namespace {

// The live traps of every thread; the error handler runs on whichever thread reads the error.
std::mutex& TrapsLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<ErrorTrap*>& Traps() {
    static auto* traps = new std::vector<ErrorTrap*>;
    return *traps;
}

}  // namespace

ErrorTrap::ErrorTrap(_XDisplay* display) : display_(display), firstSerial_(XNextRequest(display)) {
    std::lock_guard<std::mutex> hold(TrapsLock());
    Traps().push_back(this);
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    std::lock_guard<std::mutex> hold(TrapsLock());
    auto& traps = Traps();
    traps.erase(std::find(traps.begin(), traps.end(), this));
}

XError ErrorTrap::Check() {
    XSync(display_, False);
    std::lock_guard<std::mutex> hold(TrapsLock());
    return first_;
}

bool ErrorTrap::Claim(_XDisplay* display, const XError& error) {
    std::lock_guard<std::mutex> hold(TrapsLock());
    auto& traps = Traps();
    // The innermost trap that was open when the failed request was made claims it.
    for (auto it = traps.rbegin(); it != traps.rend(); ++it) {
        ErrorTrap* trap = *it;
        if (trap->display_ != display || error.serial < trap->firstSerial_) continue;
        if (trap->first_.code == 0) trap->first_ = error;
        return true;
    }
    return false;
}

}  // namespace platform::x11
