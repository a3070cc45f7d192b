#include "platform/clipboard/ClipboardWatcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/image/Bmp.h"

namespace platform::clipboard {

const char* DescribeClipboardResult(int32_t result) {
    switch (result) {
        case kClipboardOk:
            return "ok";
        case kClipboardNoDisplay:
            return "cannot open display";
        case kClipboardNoXFixes:
            return "the display has no XFixes extension";
        case kClipboardTimedOut:
            return "the clipboard owner did not answer in time";
        case kClipboardInterrupted:
            return "interrupted";
        case kClipboardRefused:
            return "the clipboard owner refused the format, or there is no owner";
        case kClipboardTooLarge:
            return "the clipboard data is larger than allowed";
        case kClipboardCorrupt:
            return "the clipboard data is not what it was offered as";
        case kClipboardNotOffered:
            return "no picture on the clipboard";
        case kClipboardSuperseded:
            return "the clipboard changed again while it was read";
        case kClipboardNotOpen:
            return "the clipboard watch is not open";
        default:
            return "unknown clipboard result";
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Properties that receive the owners' answers, used in turn: an owner that answers a request we
// gave up on writes into one we are no longer reading.
constexpr int kReplyProperties = 4;
// Largest piece of a property read at once, in 32-bit units (1 MiB).
constexpr long kPropertyPieceLongs = 1 << 18;
// Longest target list taken from an owner.
constexpr size_t kMaxTargets = 4096;

void DefaultConnectionLost() {
    static const char message[] = "lost the connection to the X display\n";
    [[maybe_unused]] const ssize_t ignored = write(2, message, sizeof message - 1);
    _exit(1);
}

ClipboardWatcher::ConnectionLostHandler connectionLost = DefaultConnectionLost;

int OnIoError(Display*) {
    connectionLost();
    _exit(1);  // a handler must not return into Xlib
}

// Requests about windows that vanished meanwhile (an owner that quit) fail harmlessly.
int IgnoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

struct ClipboardWatcher::Impl {
    Display* display = nullptr;
    Window window = None;
    int xfixesEventBase = 0;
    Atom clipboard = None, targets = None, incr = None;
    Atom replies[kReplyProperties] = {};
    int nextReply = 0;
    bool changePending = false;
    Time pendingTime = CurrentTime;
    const std::atomic<bool>* interrupted = nullptr;
    int wakeRead = -1;

    ~Impl() {
        if (display == nullptr) return;
        if (window != None) {
            XFixesSelectSelectionInput(display, window, clipboard, 0);
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    enum class Owner { kNotAboutIt, kGone, kNew };

    // Keeps the latest change of the clipboard's owner from an XFixes event.
    Owner NoteOwnerChange(const XEvent& event) {
        if (event.type != xfixesEventBase + XFixesSelectionNotify) return Owner::kNotAboutIt;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.subtype != XFixesSetSelectionOwnerNotify || notify.selection != clipboard)
            return Owner::kNotAboutIt;
        if (notify.owner == None) return Owner::kGone;
        changePending = true;
        pendingTime = notify.selection_timestamp;
        return Owner::kNew;
    }

    // The next event other than an owner change, waiting until `deadline`. Owner changes are noted;
    // with `stopOnChange` a new owner ends the wait with kClipboardSuperseded.
    int32_t NextEvent(XEvent* event, Clock::time_point deadline, bool stopOnChange) {
        for (;;) {
            if (interrupted->load()) return kClipboardInterrupted;
            while (XPending(display) > 0) {
                XNextEvent(display, event);
                const Owner owner = NoteOwnerChange(*event);
                if (owner == Owner::kNew && stopOnChange) return kClipboardSuperseded;
                if (owner == Owner::kNotAboutIt) return kClipboardOk;
            }
            int timeoutMs = -1;
            if (deadline != Clock::time_point::max()) {
                const auto left = deadline - Clock::now();
                if (left <= Clock::duration::zero()) return kClipboardTimedOut;
                timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
            const int ready = poll(fds, 2, timeoutMs);
            if (ready < 0 && errno != EINTR) return kClipboardInterrupted;
            if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
                char drain[64];
                while (read(wakeRead, drain, sizeof drain) > 0) {
                }
            }
            // A readable or hung-up connection is read by XPending above; losing it ends there.
        }
    }

    // Reads a whole property in pieces, appending to `data` as Xlib returns the items (bytes for
    // format 8, longs for format 32), then deletes it, which also asks an INCR owner for more.
    int32_t ReadProperty(Atom property, Atom* type, int* format, std::vector<uint8_t>* data, int64_t cap,
                         size_t* appended) {
        *appended = 0;
        long offset = 0;
        for (;;) {
            Atom pieceType = None;
            int pieceFormat = 0;
            unsigned long items = 0, after = 0;
            unsigned char* piece = nullptr;
            if (XGetWindowProperty(display, window, property, offset, kPropertyPieceLongs, False,
                                   AnyPropertyType, &pieceType, &pieceFormat, &items, &after,
                                   &piece) != Success) {
                return kClipboardRefused;
            }
            *type = pieceType;
            *format = pieceFormat;
            const size_t unit = pieceFormat == 8 ? 1 : pieceFormat == 16 ? sizeof(short) : sizeof(long);
            const size_t bytes = pieceType == None ? 0 : items * unit;
            if (static_cast<uint64_t>(data->size()) + bytes + after > static_cast<uint64_t>(cap)) {
                XFree(piece);
                XDeleteProperty(display, window, property);
                return kClipboardTooLarge;
            }
            if (offset == 0 && after > 0) data->reserve(data->size() + bytes + after);
            if (bytes > 0) data->insert(data->end(), piece, piece + bytes);
            XFree(piece);
            *appended += bytes;
            if (after == 0 || pieceType == None) break;
            offset += static_cast<long>(items * static_cast<unsigned long>(pieceFormat / 8) / 4);
        }
        XDeleteProperty(display, window, property);
        XFlush(display);
        return kClipboardOk;
    }
};

ClipboardWatcher::ClipboardWatcher() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

ClipboardWatcher::~ClipboardWatcher() {
    Close();
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

void ClipboardWatcher::SetConnectionLostHandler(ConnectionLostHandler handler) {
    connectionLost = handler != nullptr ? handler : DefaultConnectionLost;
}

void ClipboardWatcher::Interrupt() {
    interrupted_.store(true);
    if (wakeWrite_ >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakeWrite_, &wake, 1);
    }
}

int32_t ClipboardWatcher::Open(const std::string& windowName, std::string* error) {
    Close();
    if (wakeRead_ < 0) {
        *error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return kClipboardNotOpen;
    }
    auto impl = std::make_unique<Impl>();
    impl->interrupted = &interrupted_;
    impl->wakeRead = wakeRead_;
    impl->display = XOpenDisplay(nullptr);
    if (impl->display == nullptr) {
        *error = "cannot open display";
        return kClipboardNoDisplay;
    }
    Display* display = impl->display;
    int errorBase = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(display, &impl->xfixesEventBase, &errorBase) ||
        !XFixesQueryVersion(display, &major, &minor)) {
        *error = "the display has no XFixes extension";
        return kClipboardNoXFixes;
    }
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(IgnoreProtocolError);

    // Input-only and never mapped: nothing to see, nothing in a task bar. Property changes on it
    // carry server time stamps and INCR chunks.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    impl->window = XCreateWindow(display, DefaultRootWindow(display), -1000, -1000, 1, 1, 0, CopyFromParent,
                                 InputOnly, CopyFromParent, CWEventMask, &attributes);
    XStoreName(display, impl->window, windowName.c_str());

    char* names[3 + kReplyProperties] = {const_cast<char*>("CLIPBOARD"), const_cast<char*>("TARGETS"),
                                         const_cast<char*>("INCR")};
    std::string replyNames[kReplyProperties];
    for (int i = 0; i < kReplyProperties; ++i) {
        replyNames[i] = "CLIPBOARD_WATCH_REPLY_" + std::to_string(i);
        names[3 + i] = replyNames[i].data();
    }
    Atom atoms[3 + kReplyProperties] = {};
    XInternAtoms(display, names, 3 + kReplyProperties, False, atoms);
    impl->clipboard = atoms[0];
    impl->targets = atoms[1];
    impl->incr = atoms[2];
    std::copy(atoms + 3, atoms + 3 + kReplyProperties, impl->replies);
    XFixesSelectSelectionInput(display, impl->window, impl->clipboard, XFixesSetSelectionOwnerNotifyMask);

    // The first look at the clipboard needs a server time: an empty append to our own property
    // reports one.
    XChangeProperty(display, impl->window, impl->replies[0], XA_STRING, 8, PropModeAppend, nullptr, 0);
    // XPending sends nothing while events are queued (the window name's already is): send now.
    XFlush(display);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    Time now = CurrentTime;
    while (now == CurrentTime) {
        XEvent event;
        const int32_t result = impl->NextEvent(&event, deadline, false);
        if (result == kClipboardTimedOut) {
            *error = "the display does not answer";
            return kClipboardNoDisplay;
        }
        if (result != kClipboardOk) {
            *error = DescribeClipboardResult(result);
            return result;
        }
        if (event.type == PropertyNotify && event.xproperty.window == impl->window &&
            event.xproperty.atom == impl->replies[0])
            now = event.xproperty.time;
    }
    XDeleteProperty(display, impl->window, impl->replies[0]);
    if (!impl->changePending) impl->pendingTime = now;
    impl->changePending = true;
    impl_ = std::move(impl);
    return kClipboardOk;
}

void ClipboardWatcher::Close() {
    impl_.reset();
}

bool ClipboardWatcher::NewerChangePending() const {
    return impl_ != nullptr && impl_->changePending;
}

int32_t ClipboardWatcher::WaitForChange(int32_t timeoutMs, ClipboardChange* change) {
    if (impl_ == nullptr) return kClipboardNotOpen;
    const Clock::time_point deadline =
        timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (interrupted_.load()) return kClipboardInterrupted;
        if (impl_->changePending) {
            impl_->changePending = false;
            change->timestamp = impl_->pendingTime;
            return kClipboardOk;
        }
        XEvent event;
        const int32_t result = impl_->NextEvent(&event, deadline, true);
        // Other events are late answers to reads given up on.
        if (result != kClipboardOk && result != kClipboardSuperseded) return result;
    }
}

int32_t ClipboardWatcher::Transfer(unsigned long target, const ClipboardChange& change,
                                   std::vector<uint8_t>* data, unsigned long* type) {
    if (impl_ == nullptr) return kClipboardNotOpen;
    Impl& s = *impl_;
    data->clear();
    const Atom property = s.replies[s.nextReply];
    s.nextReply = (s.nextReply + 1) % kReplyProperties;
    XDeleteProperty(s.display, s.window, property);
    XConvertSelection(s.display, s.clipboard, target, property, s.window, change.timestamp);
    XFlush(s.display);

    const auto answerTime = std::chrono::milliseconds(limits_.answerTimeoutMs);
    const auto end = Clock::now() + std::chrono::milliseconds(limits_.totalTimeoutMs);
    auto nextDeadline = [&] { return std::min(Clock::now() + answerTime, end); };

    XEvent event;
    for (const auto deadline = nextDeadline();;) {
        const int32_t result = s.NextEvent(&event, deadline, true);
        if (result != kClipboardOk) return result;
        const XSelectionEvent& reply = event.xselection;
        // Some owners stamp answers with a time of their own: an answer naming our property is
        // ours; a refusal names none, so only the time tells it from a late one to an earlier request.
        if (event.type == SelectionNotify && reply.requestor == s.window && reply.selection == s.clipboard &&
            reply.target == target &&
            (reply.property == property ||
             (reply.property == None && (reply.time == change.timestamp || reply.time == CurrentTime))))
            break;
    }
    if (event.xselection.property == None) return kClipboardRefused;

    int format = 0;
    size_t appended = 0;
    int32_t result = s.ReadProperty(property, type, &format, data, limits_.maxTransferBytes, &appended);
    if (result != kClipboardOk) return result;
    if (*type != s.incr) return format == 8 || target == s.targets ? kClipboardOk : kClipboardCorrupt;

    // INCR: the value is a lower bound of the size; deleting it (done) asks for the first chunk,
    // deleting each chunk for the next, and an empty chunk ends the transfer.
    if (!data->empty()) {
        const uint64_t hint = reinterpret_cast<const unsigned long*>(data->data())[0];
        data->clear();
        if (hint > static_cast<uint64_t>(limits_.maxTransferBytes)) return kClipboardTooLarge;
        data->reserve(hint);
    }
    for (;;) {
        const auto deadline = nextDeadline();
        for (;;) {
            result = s.NextEvent(&event, deadline, true);
            if (result != kClipboardOk) return result;
            if (event.type == PropertyNotify && event.xproperty.window == s.window &&
                event.xproperty.atom == property && event.xproperty.state == PropertyNewValue)
                break;
        }
        Atom chunkType = None;
        result = s.ReadProperty(property, &chunkType, &format, data, limits_.maxTransferBytes, &appended);
        if (result != kClipboardOk) return result;
        if (appended == 0) return kClipboardOk;
        if (format != 8) return kClipboardCorrupt;
    }
}

int32_t ClipboardWatcher::QueryFormats(const ClipboardChange& change, ClipboardFormats* formats) {
    *formats = ClipboardFormats{};
    std::vector<uint8_t> data;
    unsigned long type = None;
    const int32_t result = Transfer(impl_ != nullptr ? impl_->targets : None, change, &data, &type);
    if (result != kClipboardOk) return result;
    std::vector<Atom> atoms(std::min(data.size() / sizeof(Atom), kMaxTargets));
    std::memcpy(atoms.data(), data.data(), atoms.size() * sizeof(Atom));
    std::vector<char*> names(atoms.size(), nullptr);
    if (!atoms.empty())
        XGetAtomNames(impl_->display, atoms.data(), static_cast<int>(atoms.size()), names.data());
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (names[i] == nullptr) continue;
        const std::string name = names[i];
        XFree(names[i]);
        if (name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" ||
            name.starts_with("text/plain")) {
            formats->text = formats->oemText = true;
        } else if (name == "image/png") {
            formats->png = formats->metafilePict = true;
            formats->pngTarget = atoms[i];
        } else if (name == "image/bmp" || name == "image/x-bmp" || name == "image/x-MS-bmp") {
            formats->dib = true;
            if (formats->dibTarget == None) formats->dibTarget = atoms[i];
        }
    }
    return kClipboardOk;
}

int32_t ClipboardWatcher::Fetch(const ClipboardChange& change, const std::string& target,
                                std::vector<uint8_t>* data) {
    if (impl_ == nullptr) return kClipboardNotOpen;
    unsigned long type = None;
    return Transfer(XInternAtom(impl_->display, target.c_str(), False), change, data, &type);
}

int32_t ClipboardWatcher::PasteImage(const ClipboardChange& change, const ClipboardFormats& formats,
                                     image::Image* out, std::string* detail) {
    int32_t result = kClipboardNotOffered;
    const struct {
        bool offered;
        unsigned long target;
        bool (*decode)(const uint8_t*, size_t, image::Image*, std::string*, uint64_t);
        const char* name;
    } ways[] = {{formats.png, formats.pngTarget, image::DecodePng, "PNG"},
                {formats.dib, formats.dibTarget, image::DecodeBmp, "bitmap"}};
    for (const auto& way : ways) {
        if (!way.offered) continue;
        std::string error;
        {
            std::vector<uint8_t> data;
            unsigned long type = None;
            result = Transfer(way.target, change, &data, &type);
            if (result == kClipboardSuperseded || result == kClipboardInterrupted) return result;
            if (result == kClipboardOk) {
                if (way.decode(data.data(), data.size(), out, &error, limits_.maxPixels)) return kClipboardOk;
                result =
                    error.find("too large") != std::string::npos ? kClipboardTooLarge : kClipboardCorrupt;
            } else {
                error = DescribeClipboardResult(result);
            }
        }
        if (!detail->empty()) *detail += "; ";
        *detail += std::string(way.name) + ": " + error;
    }
    return result;
}

}  // namespace platform::clipboard
