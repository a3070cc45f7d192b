#include "platform/input/InputHooks.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <cstring>

#include "platform/x11/Display.h"
#include "platform/x11/ErrorTrap.h"

namespace platform::input {

struct InputHooks::Hook {
    InputHooks* owner = nullptr;
    bool isKey = false;
    bool enabled = false;
    std::unique_ptr<x11::DisplayConnection> data;
    XRecordContext context = 0;
    toolkit::WatchId watch = 0;
    PointerProcedure pointerProcedure;
    KeyProcedure keyProcedure;

    static void OnRecorded(XPointer closure, XRecordInterceptData* recorded) {
        auto* hook = reinterpret_cast<Hook*>(closure);
        // Device events are whole 32-byte events; everything else (start and end of data) is not ours.
        if (recorded->category == XRecordFromServer && recorded->data_len * 4 >= sizeof(xEvent))
            hook->owner->Deliver(*hook, recorded->data, recorded->client_swapped != 0);
        XRecordFreeData(recorded);
    }
};

namespace {

int16_t ReadInt16(const unsigned char* bytes, bool swapped) {
    uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    if (swapped) value = static_cast<uint16_t>((value >> 8) | (value << 8));
    return static_cast<int16_t>(value);
}

}  // namespace

InputHooks::InputHooks(toolkit::EventLoop* loop, std::string displayName)
    : loop_(loop), displayName_(std::move(displayName)) {}

InputHooks::~InputHooks() {
    Uninstall();
    for (auto& hook : retired_) hook.reset();
}

uint32_t InputHooks::Connect() {
    if (control_ != nullptr) return 0;
    control_ = x11::DisplayConnection::Open(displayName_.empty() ? nullptr : displayName_.c_str());
    if (control_ == nullptr) return kHookNoDisplay;
    LoadKeymap();
    return 0;
}

void InputHooks::LoadKeymap() {
    Display* d = control_->Get();
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(d, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym* syms =
        XGetKeyboardMapping(d, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    if (syms != nullptr) {
        for (int k = minKeycode; k <= maxKeycode; ++k) {
            const KeySym* levels = syms + (k - minKeycode) * perKeycode;
            keyboard_.SetKeysyms(k, perKeycode > 0 ? levels[0] : NoSymbol,
                                 perKeycode > 1 ? levels[1] : NoSymbol);
        }
        XFree(syms);
    }
    // Num Lock's state: the modifier its key is mapped to, as the server holds it now.
    unsigned numLockMask = 0;
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock);
        for (int m = 0; m < 8 && numLock != 0; ++m)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (map->modifiermap[m * map->max_keypermod + i] == numLock) numLockMask |= 1u << m;
        XFreeModifiermap(map);
    }
    Window root, child;
    int rootX, rootY, x, y;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask);
    keyboard_.SetNumLock((mask & numLockMask) != 0);
}

uint32_t InputHooks::InstallPointerHook(PointerProcedure procedure) {
    if (pointer_ != nullptr) return 0;
    auto hook = std::make_unique<Hook>();
    hook->pointerProcedure = std::move(procedure);
    const uint32_t result = Install(*hook, ButtonPress, MotionNotify);
    if (result == 0) pointer_ = std::move(hook);
    return result;
}

uint32_t InputHooks::InstallKeyHook(KeyProcedure procedure) {
    if (key_ != nullptr) return 0;
    auto hook = std::make_unique<Hook>();
    hook->isKey = true;
    hook->keyProcedure = std::move(procedure);
    if (const uint32_t result = Connect()) return result;
    // The keys held at install are the start of the recorded stream.
    char keys[32];
    XQueryKeymap(control_->Get(), keys);
    keyboard_.SetHeld(keys);
    const uint32_t result = Install(*hook, KeyPress, KeyRelease);
    if (result == 0) key_ = std::move(hook);
    return result;
}

uint32_t InputHooks::Install(Hook& hook, int firstEvent, int lastEvent) {
    if (loop_ == nullptr) return kHookEnableFailed;
    if (const uint32_t result = Connect()) return result;
    Display* control = control_->Get();
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) return kHookNoRecord;

    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr) return kHookContextFailed;
    range->device_events.first = static_cast<unsigned char>(firstEvent);
    range->device_events.last = static_cast<unsigned char>(lastEvent);
    XRecordClientSpec clients = XRecordAllClients;
    {
        x11::ErrorTrap trap(control);
        hook.context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        if (trap.Check().code != 0) hook.context = 0;
    }
    XFree(range);
    if (hook.context == 0) return kHookContextFailed;

    hook.owner = this;
    hook.data = x11::DisplayConnection::Open(displayName_.empty() ? nullptr : displayName_.c_str());
    if (hook.data == nullptr || !XRecordEnableContextAsync(hook.data->Get(), hook.context, &Hook::OnRecorded,
                                                           reinterpret_cast<XPointer>(&hook))) {
        const uint32_t result = hook.data == nullptr ? kHookNoDisplay : kHookEnableFailed;
        XRecordFreeContext(control, hook.context);
        XSync(control, False);
        hook.data.reset();
        return result;
    }
    hook.enabled = true;
    Hook* target = &hook;
    hook.watch = loop_->WatchFd(hook.data->Fd(), POLLIN, [this, target](short) { Process(*target); });
    // Whatever came with the answer to the enable request is waiting in Xlib already.
    Process(hook);
    return 0;
}

void InputHooks::Process(Hook& hook) {
    if (!hook.enabled || hook.data == nullptr) return;
    ++processing_;
    XRecordProcessReplies(hook.data->Get());
    --processing_;
    if (hook.enabled && hook.data->Lost()) {
        // The server went away: nothing more will come, and the descriptor would stay readable.
        loop_->UnwatchFd(hook.watch);
        hook.enabled = false;
    }
    // `hook` itself may be among these: not touched after this.
    if (processing_ == 0) {
        for (auto& retired : retired_) retired.reset();
    }
}

void InputHooks::Deliver(Hook& hook, const unsigned char* event, bool swapped) {
    const int type = event[0] & 0x7F;
    const int detail = event[1];
    if (hook.isKey) {
        if (type != KeyPress && type != KeyRelease) return;
        keyEvent_.press = type == KeyPress;
        keyEvent_.keycode = detail;
        keyEvent_.virtualKey = keyboard_.VirtualKey(detail, KeyMode::Hook);
        keyEvent_.held = keyboard_.Held();
        keyboard_.Apply(detail, keyEvent_.press);
        if (hook.enabled && hook.keyProcedure) hook.keyProcedure(keyEvent_);
        return;
    }
    if (type != MotionNotify && type != ButtonPress && type != ButtonRelease) return;
    // xEvent's key-button-pointer layout: root x at byte 20, root y at byte 22.
    pointerEvent_.kind = type == MotionNotify  ? PointerEvent::Motion
                         : type == ButtonPress ? PointerEvent::Press
                                               : PointerEvent::Release;
    pointerEvent_.button = type == MotionNotify ? 0 : detail;
    pointerEvent_.x = ReadInt16(event + 20, swapped);
    pointerEvent_.y = ReadInt16(event + 22, swapped);
    if (hook.enabled && hook.pointerProcedure) hook.pointerProcedure(pointerEvent_);
}

void InputHooks::Remove(std::unique_ptr<Hook>& hook) {
    if (hook == nullptr) return;
    hook->enabled = false;
    loop_->UnwatchFd(hook->watch);
    if (control_ != nullptr && !control_->Lost()) {
        Display* control = control_->Get();
        x11::ErrorTrap trap(control);
        XRecordDisableContext(control, hook->context);
        XRecordFreeContext(control, hook->context);
        trap.Check();
    }
    if (processing_ > 0) {
        // Xlib is inside the data connection's reply processing: close it once that returns.
        for (auto& retired : retired_) {
            if (retired == nullptr) {
                retired = std::move(hook);
                return;
            }
        }
    }
    hook.reset();
}

void InputHooks::Uninstall() {
    Remove(pointer_);
    Remove(key_);
}

bool InputHooks::PointerHooked() const {
    return pointer_ != nullptr;
}
bool InputHooks::KeyHooked() const {
    return key_ != nullptr;
}

Modifiers InputHooks::CurrentModifiers() {
    if (key_ != nullptr && control_ != nullptr) {
        if (processing_ == 0 && !control_->Lost()) {
            // The answer to a round trip leaves the server after everything it recorded before it.
            XSync(control_->Get(), False);
            Process(*key_);
        }
        return keyboard_.Held();
    }
    if (Connect() != 0) return {};
    char keys[32];
    XQueryKeymap(control_->Get(), keys);
    KeyboardState now = keyboard_;
    now.SetHeld(keys);
    return now.Held();
}

}  // namespace platform::input
