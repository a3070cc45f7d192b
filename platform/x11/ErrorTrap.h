#pragma once

// Errors of X requests are reported asynchronously. An ErrorTrap claims the errors of the requests
// one thread makes on one connection while it lives; errors nobody claims go to standard error.
// Nothing here ends the process.

#include <cstdint>

struct _XDisplay;

namespace platform::x11 {

struct XError {
    int code = 0;  // 0: no error (otherwise Xlib's error code: BadWindow 3, BadMatch 8, ...)
    int requestCode = 0;
    unsigned long serial = 0;
};

class ErrorTrap {
  public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();  // waits for the server's answer, so no error of the trapped requests escapes
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to process the requests made so far, then returns the first error
    // among the trapped requests (code 0 when none failed).
    XError Check();

    // Called by the process-wide handler: true when this trap claims the error.
    static bool Claim(_XDisplay* display, const XError& error);

  private:
    _XDisplay* display_;
    unsigned long firstSerial_;
    XError first_;
};

}  // namespace platform::x11
