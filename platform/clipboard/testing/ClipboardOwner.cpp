// A clipboard owner for tests: takes CLIPBOARD, serves the targets it is given from files,
// answers TARGETS, and exits with 0 when another program takes the clipboard.
//
// clipboard_owner [--serve TARGET=FILE]... [--refuse TARGET]... [--stall TARGET]...
//                 [--endless TARGET]... [--incr-above BYTES] [--chunk BYTES]
//   --serve     answer TARGET with the bytes of FILE
//   --refuse    list TARGET but refuse every request for it
//   --stall     list TARGET but never answer a request for it (TARGETS itself may be stalled)
//   --endless   list TARGET and serve it as an INCR transfer that never ends
//   --incr-above  serve data larger than this through INCR (default: what one request can carry)
//   --chunk     INCR chunk size (default 65536)
// Prints "ready" on standard output once it owns the clipboard, then "answered TARGET",
// "refused TARGET" or "stalled TARGET" for each request.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Mode { kServe, kRefuse, kStall, kEndless };

struct Offer {
    Mode mode = Mode::kServe;
    std::vector<unsigned char> data;
};

struct Incr {
    Atom type = None;
    const Offer* offer = nullptr;
    size_t offset = 0;
};

int Usage(const char* why) {
    std::fprintf(stderr, "clipboard_owner: %s\n", why);
    return 2;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, Offer> offers;  // by target name, in the order TARGETS lists them
    size_t incrAbove = SIZE_MAX;
    size_t chunk = 65536;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage(("missing value after " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--serve") {
            const size_t eq = value.rfind('=');
            if (eq == std::string::npos) return Usage("--serve wants TARGET=FILE");
            std::ifstream in(value.substr(eq + 1), std::ios::binary);
            if (!in) return Usage(("cannot read " + value.substr(eq + 1)).c_str());
            Offer& offer = offers[value.substr(0, eq)];
            offer.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (option == "--refuse") {
            offers[value].mode = Mode::kRefuse;
        } else if (option == "--stall") {
            offers[value].mode = Mode::kStall;
        } else if (option == "--endless") {
            offers[value].mode = Mode::kEndless;
        } else if (option == "--incr-above") {
            incrAbove = std::strtoull(value.c_str(), nullptr, 10);
        } else if (option == "--chunk") {
            chunk = std::strtoull(value.c_str(), nullptr, 10);
            if (chunk == 0) return Usage("--chunk wants a positive size");
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return Usage("cannot open display");
    XSetErrorHandler(IgnoreErrors);
    long maxRequest = XExtendedMaxRequestSize(display);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(display);
    const size_t oneRequest = static_cast<size_t>(maxRequest) * 4 - 1024;
    if (incrAbove > oneRequest) incrAbove = oneRequest;
    if (chunk > oneRequest) chunk = oneRequest;

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incrType = XInternAtom(display, "INCR", False);
    std::map<Atom, const Offer*> byAtom;
    std::vector<Atom> listed = {targets};
    for (const auto& [name, offer] : offers) {
        const Atom atom = XInternAtom(display, name.c_str(), False);
        byAtom[atom] = &offer;
        if (atom != targets) listed.push_back(atom);
    }

    // Owning needs a real time stamp: an empty append to our own property reports one.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != PropertyNotify);
    XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
    if (XGetSelectionOwner(display, clipboard) != window) return Usage("could not take the clipboard");
    std::printf("ready\n");
    std::fflush(stdout);

    const std::vector<unsigned char> endless(chunk, 0x5A);
    std::map<std::pair<Window, Atom>, Incr> transfers;
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == SelectionClear) return 0;
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            const auto it = transfers.find({event.xproperty.window, event.xproperty.atom});
            if (it == transfers.end()) continue;
            Incr& t = it->second;
            const bool forever = t.offer->mode == Mode::kEndless;
            const unsigned char* bytes = forever ? endless.data() : t.offer->data.data() + t.offset;
            const size_t n = forever ? chunk : std::min(chunk, t.offer->data.size() - t.offset);
            XChangeProperty(display, it->first.first, it->first.second, t.type, 8, PropModeReplace, bytes,
                            static_cast<int>(n));
            t.offset += n;
            if (n == 0) transfers.erase(it);
            XFlush(display);
            continue;
        }
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property != None ? request.property : request.target;
        const auto found = byAtom.find(request.target);
        const Offer* offer = found != byAtom.end() ? found->second : nullptr;
        if (offer != nullptr && offer->mode == Mode::kStall) {
            // Tests wait for this line to know the request is pending.
            char* name = XGetAtomName(display, request.target);
            std::printf("stalled %s\n", name != nullptr ? name : "?");
            std::fflush(stdout);
            XFree(name);
            continue;
        }
        if (request.target == targets) {
            XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(listed.data()),
                            static_cast<int>(listed.size()));
        } else if (offer == nullptr || offer->mode == Mode::kRefuse) {
            reply.property = None;
        } else if (offer->mode == Mode::kEndless || offer->data.size() > incrAbove) {
            XSelectInput(display, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(offer->mode == Mode::kEndless ? chunk : offer->data.size());
            XChangeProperty(display, request.requestor, reply.property, incrType, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers[{request.requestor, reply.property}] = Incr{request.target, offer, 0};
        } else {
            XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            offer->data.data(), static_cast<int>(offer->data.size()));
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
        char* name = XGetAtomName(display, request.target);
        std::printf("%s %s\n", reply.property != None ? "answered" : "refused", name != nullptr ? name : "?");
        std::fflush(stdout);
        XFree(name);
    }
}
