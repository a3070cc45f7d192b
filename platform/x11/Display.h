#pragma once

// The process's connection to the X server, standing in for the per-process system initialisation
// of the original platform. Opening the first connection prepares Xlib for threads and installs
// the process-wide error handlers, none of which ends the process.

#include <atomic>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace platform::x11 {

class DisplayConnection {
  public:
    // Opens `name` (null: the DISPLAY variable). Null when no server answers; `error` then says why.
    static std::unique_ptr<DisplayConnection> Open(const char* name = nullptr, std::string* error = nullptr);

    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    ~DisplayConnection();

    _XDisplay* Get() const { return display_; }
    int Fd() const;

    // True once the server has gone (the connection broke); the connection is then useless and
    // every later request on it is dropped by Xlib.
    bool Lost() const { return lost_.load(std::memory_order_acquire); }

  private:
    explicit DisplayConnection(_XDisplay* display) : display_(display) {}
    static void OnLost(_XDisplay* display, void* self);

    _XDisplay* display_;
    std::atomic<bool> lost_{false};
};

// Sets what runs, on whichever thread met it, when any connection of the process breaks, the one
// XOpenDisplay is still opening included (Xlib would end the process with status 1 there). A
// program whose life is the server may end at once: extension libraries do not all survive a request
// that meets a dead server (one crashes inside its own reply handling). Set before other threads
// open connections; null (the default) only marks the connection lost.
void SetServerLostAction(void (*action)());

// The name `display` was opened with, for another connection to the same server.
std::string DisplayName(_XDisplay* display);
// Returns once the server has carried out every request made on `display` so far, so that what
// another connection asks next sees their effect (a window unmapped before a screen copy).
void Sync(_XDisplay* display);

}  // namespace platform::x11
