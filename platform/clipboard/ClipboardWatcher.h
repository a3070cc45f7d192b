#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/Png.h"

namespace platform::clipboard {

// Results of the clipboard layer: 0 for success, negative for failure.
enum ClipboardResult : int32_t {
    kClipboardOk = 0,
    kClipboardNoDisplay = -1,    // no X display could be opened
    kClipboardNoXFixes = -2,     // the server lacks the XFixes extension (owner-change notifications)
    kClipboardTimedOut = -3,     // the owner did not answer, or a transfer did not finish in time
    kClipboardInterrupted = -4,  // Interrupt() was called
    kClipboardRefused = -5,      // no owner, or the owner refused the format
    kClipboardTooLarge = -6,     // more bytes or pixels than the limits allow
    kClipboardCorrupt = -7,      // the data is not a picture in the format it was offered as
    kClipboardNotOffered = -8,   // no picture format is on the clipboard
    kClipboardSuperseded = -9,   // the clipboard changed again while it was being read
    kClipboardNotOpen = -10,
};

// Short English text for a ClipboardResult, for messages and tests.
const char* DescribeClipboardResult(int32_t result);

// One change of the clipboard's owner: the moment the new contents were set.
struct ClipboardChange {
    unsigned long timestamp = 0;  // X server time, passed back to every request about this change
};

// What the clipboard offers, as the numbered clipboard formats the program reasons in: the X
// targets an owner lists map onto them.
struct ClipboardFormats {
    bool text = false;            // CF_TEXT (1): UTF8_STRING, STRING, TEXT, COMPOUND_TEXT, text/plain*
    bool oemText = false;         // CF_OEMTEXT (7): offered with every text
    bool png = false;             // the registered "PNG" format: image/png
    bool metafilePict = false;    // CF_METAFILEPICT (3): every picture X programs copy comes as image/png
    bool dib = false;             // CF_DIB (8): image/bmp, image/x-bmp, image/x-MS-bmp
    unsigned long pngTarget = 0;  // the X atoms behind `png` and `dib`, for pasting
    unsigned long dibTarget = 0;
};

// Bounds on one read of the clipboard, so that an owner that never answers or serves without end
// can neither hang the caller nor exhaust its memory.
struct ClipboardLimits {
    int32_t answerTimeoutMs = 2000;  // longest wait for an answer or for the next chunk
    int32_t totalTimeoutMs = 30000;  // longest time for one format's whole transfer
    int64_t maxTransferBytes = int64_t{256} << 20;
    uint64_t maxPixels = image::kMaxPixels;
};

// Watches the CLIPBOARD selection of the X display named by DISPLAY through a window of its own
// that is never mapped, and reads what the owner offers.
//
// Right after Open the first WaitForChange reports one change, so contents already on the
// clipboard are seen like a fresh copy. Owners that give up the selection (a program quitting)
// are no change: what they copied counts as still there until something else is copied.
// Changes that arrive while the clipboard is being read are kept, the latest only, and reported
// by the next WaitForChange; a read in progress then ends with kClipboardSuperseded.
//
// Threads: one thread makes every call except Interrupt, which may come from any thread or a
// signal handler (it only sets a flag and writes to a pipe).
class ClipboardWatcher {
  public:
    ClipboardWatcher();
    ~ClipboardWatcher();
    ClipboardWatcher(const ClipboardWatcher&) = delete;
    ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;

    // Opens the display and starts watching. `windowName` names the hidden window.
    int32_t Open(const std::string& windowName, std::string* error);
    // Stops watching and closes the display. Safe when closed.
    void Close();
    bool IsOpen() const { return impl_ != nullptr; }

    void SetLimits(const ClipboardLimits& limits) { limits_ = limits; }

    // Waits for the next change of owner, at most `timeoutMs` (negative: without end, and
    // without waking in between). kClipboardOk with `change` set, kClipboardTimedOut or
    // kClipboardInterrupted.
    int32_t WaitForChange(int32_t timeoutMs, ClipboardChange* change);
    bool NewerChangePending() const;

    // Asks the owner for its list of targets. An empty `formats` with kClipboardRefused or
    // kClipboardTimedOut when there is no owner or it does not answer.
    int32_t QueryFormats(const ClipboardChange& change, ClipboardFormats* formats);

    // The raw bytes of one target (by name), through INCR transfers when the owner uses them.
    int32_t Fetch(const ClipboardChange& change, const std::string& target, std::vector<uint8_t>* data);

    // The clipboard's picture: the PNG when offered and readable, else the bitmap.
    int32_t PasteImage(const ClipboardChange& change, const ClipboardFormats& formats, image::Image* out,
                       std::string* detail);

    // Makes the current or next wait return kClipboardInterrupted, and every later one.
    void Interrupt();

    // Called when the connection to the display is lost; Xlib cannot go on after that, so it must
    // end the process. By default it prints a line on standard error and exits with status 1.
    using ConnectionLostHandler = void (*)();
    static void SetConnectionLostHandler(ConnectionLostHandler handler);

    struct Impl;

  private:
    int32_t Transfer(unsigned long target, const ClipboardChange& change, std::vector<uint8_t>* data,
                     unsigned long* type);

    std::unique_ptr<Impl> impl_;
    ClipboardLimits limits_;
    std::atomic<bool> interrupted_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace platform::clipboard
