#include "platform/x11/Display.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "platform/x11/ErrorTrap.h"

// Xlib's internal header (for LockDisplay, see OnLost) comes last: it defines min and max as macros.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform::x11 {

namespace {

int OnError(Display* display, XErrorEvent* event) {
    const XError error{event->error_code, event->request_code, event->serial};
    if (ErrorTrap::Claim(display, error)) return 0;
    char text[256] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d, serial %lu)\n", text, event->request_code, event->serial);
    return 0;
}

std::atomic<void (*)()> gServerLost{nullptr};

// Xlib's default prints and ends the process with status 1, which a caller of the program reads as
// "recording finished". The connection's exit handler marks it lost instead.
int OnIoError(Display*) {
    if (auto action = gServerLost.load(std::memory_order_acquire)) action();
    return 0;
}

void PrepareXlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A write to a server that has gone must fail with an error Xlib reports as the connection's
        // loss, not end the process with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        XInitThreads();
        XSetErrorHandler(OnError);
        XSetIOErrorHandler(OnIoError);
    });
}

}  // namespace

std::unique_ptr<DisplayConnection> DisplayConnection::Open(const char* name, std::string* error) {
    PrepareXlib();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        if (error != nullptr) {
            const char* shown = XDisplayName(name);
            *error = std::string("cannot open the X display \"") + (shown != nullptr ? shown : "") + "\"";
        }
        return nullptr;
    }
    std::unique_ptr<DisplayConnection> connection(new DisplayConnection(display));
    XSetIOErrorExitHandler(display, &DisplayConnection::OnLost, connection.get());
    return connection;
}

DisplayConnection::~DisplayConnection() {
    XCloseDisplay(display_);
}

int DisplayConnection::Fd() const {
    return ConnectionNumber(display_);
}

void DisplayConnection::OnLost(_XDisplay* display, void* self) {
    static_cast<DisplayConnection*>(self)->lost_.store(true, std::memory_order_release);
    std::fprintf(stderr, "The connection to the X server %s was lost.\n", DisplayString(display));
    // Xlib releases the connection's lock before it calls the handlers, and the request that met the
    // loss releases it again once this returns. Taking it back here keeps the two releases paired
    // (a second release of an unlocked mutex is undefined); the lost connection is unusable anyway.
    LockDisplay(display);
}

void SetServerLostAction(void (*action)()) {
    gServerLost.store(action, std::memory_order_release);
}

std::string DisplayName(Display* display) {
    return display ? DisplayString(display) : std::string();
}

void Sync(Display* display) {
    if (display) XSync(display, False);
}

}  // namespace platform::x11
