// The host side: values made and read by the host, extension loading, contexts, calls by name
// and the status-event queues.
#include "platform/fre/FreHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <new>
#include <utility>

#include "platform/fre/FreInternal.h"

namespace fre::host {

using detail::Kind;
using detail::Value;

namespace {

// Builds a Value of the given kind, lets `fill` set its payload and hands ownership to the store,
// whose FREObject is the result. A bad_alloc from the allocation or from the fill (copying a
// string or vector) becomes a null object instead of an exception. detail::Add also returns null
// when memory runs out.
FREObject Made(Kind kind, auto&& fill) noexcept {
    try {
        auto value = std::make_unique<Value>();
        value->kind = kind;
        fill(*value);
        return detail::Add(std::move(value));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Returns the store's value only when it has the expected kind. Null objects, unknown or freed
// handles and values of another kind all give null, which the As* readers turn into nullopt; for
// example, AsDouble on a String gives nullopt.
const Value* Live(FREObject object, Kind kind) noexcept {
    const Value* value = detail::Find(object);
    return value != nullptr && value->kind == kind ? value : nullptr;
}

// A call from the host into the extension: the thread is the runtime's meanwhile.
struct InRuntime {
    // Entering raises the calling thread's runtime depth and leaving lowers it, so the C calls
    // that require the runtime thread accept it inside the scope. Because it is a depth, scopes
    // may nest.
    InRuntime() { detail::EnterRuntime(); }
    ~InRuntime() { detail::LeaveRuntime(); }
    // Copying is deleted so that each Enter is paired with exactly one Leave.
    InRuntime(const InRuntime&) = delete;
    InRuntime& operator=(const InRuntime&) = delete;
};

}  // namespace

// The New* value makers write straight into the store, with no runtime scope, unlike NewBitmap.
FREObject NewBool(bool value) {
    return Made(Kind::Boolean, [&](Value& v) { v.boolean = value; });
}
FREObject NewInt(int32_t value) {
    // int32 and uint32 are both stored as a double Number. Every value of either type is exact in
    // a double, so AsDouble gives them back unchanged.
    return Made(Kind::Number, [&](Value& v) { v.number = value; });
}
FREObject NewUint(uint32_t value) {
    return Made(Kind::Number, [&](Value& v) { v.number = value; });
}
FREObject NewDouble(double value) {
    return Made(Kind::Number, [&](Value& v) { v.number = value; });
}
FREObject NewString(std::string_view utf8) {
    // The bytes are copied as given, with no UTF-8 check here.
    return Made(Kind::String, [&](Value& v) { v.text.assign(utf8); });
}
FREObject NewArray(const std::vector<FREObject>& elements) {
    // Copies the handles, not the values behind them; the elements stay usable only while those
    // values live, that is until ReleaseValues.
    return Made(Kind::Array, [&](Value& v) { v.elements = elements; });
}

// Goes through FRENewObject with four Number arguments, so the size checks and the conversion of
// the fill colour are those of the C call. The thread is entered as the runtime's because that
// call requires it. Any result other than FRE_OK gives null. The four argument values stay in the
// store.
FREObject NewBitmap(uint32_t width, uint32_t height, bool transparent, uint32_t fillArgb) {
    // The same rules as a script's constructor: one path for both.
    InRuntime runtime;
    FREObject args[] = {NewUint(width), NewUint(height), NewBool(transparent), NewUint(fillArgb)};
    FREObject bitmap = nullptr;
    return FRENewObject(reinterpret_cast<const uint8_t*>("flash.display.BitmapData"), 4, args, &bitmap,
                        nullptr) == FRE_OK
               ? bitmap
               : nullptr;
}

std::optional<FREObjectType> TypeOf(FREObject object) {
    // TypeOf asks FREGetObjectType inside the runtime scope: the null value yields FRE_TYPE_NULL,
    // and any handle the call rejects yields nullopt.
    InRuntime runtime;
    FREObjectType type = FRE_TYPE_NULL;
    if (FREGetObjectType(object, &type) != FRE_OK) return std::nullopt;
    return type;
}

std::optional<bool> AsBool(FREObject object) {
    const Value* value = Live(object, Kind::Boolean);
    return value != nullptr ? std::optional<bool>(value->boolean) : std::nullopt;
}

std::optional<int32_t> AsInt(FREObject object) {
    // Unlike the other readers, AsInt relies on FREGetObjectAsInt32, so its range and integer
    // rules are that call's. Any status other than FRE_OK gives nullopt.
    InRuntime runtime;
    int32_t value = 0;
    return FREGetObjectAsInt32(object, &value) == FRE_OK ? std::optional<int32_t>(value) : std::nullopt;
}

std::optional<double> AsDouble(FREObject object) {
    const Value* value = Live(object, Kind::Number);
    return value != nullptr ? std::optional<double>(value->number) : std::nullopt;
}

std::optional<std::string> AsString(FREObject object) {
    const Value* value = Live(object, Kind::String);
    if (value == nullptr) return std::nullopt;
    // The returned string is a copy and may allocate, so a bad_alloc becomes nullopt.
    try {
        return value->text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<FREObject>> AsArray(FREObject object) {
    const Value* value = Live(object, Kind::Array);
    if (value == nullptr) return std::nullopt;
    try {
        return value->elements;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> ClassOf(FREObject object) {
    // Reads the same text field as AsString, but only for Object values, where it holds the class
    // name.
    const Value* value = Live(object, Kind::Object);
    if (value == nullptr) return std::nullopt;
    try {
        return value->text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void SetBitmapLayout(uint32_t rowPadding, bool invertedY) {
    detail::SetCurrentBitmapLayout(detail::BitmapLayout{rowPadding, invertedY});
}

// Copies the pixels row by row. StorageIndex(value, 0, y) finds the start of row y, counted from
// the top, so the padding is dropped and an inverted bitmap comes out top row first. With width 3
// and rowPadding 1 (stride 4), 3 of each 4 stored pixels are taken, 3 × height in all.
std::optional<BitmapState> BitmapOf(FREObject bitmap) {
    const Value* value = Live(bitmap, Kind::Bitmap);
    if (value == nullptr) return std::nullopt;
    try {
        BitmapState state{value->width, value->height,     value->transparent, value->acquired,
                          {},           value->invalidated};
        // The product is taken in size_t, so 65536 × 65536 does not wrap in 32 bits.
        state.pixels.reserve(static_cast<size_t>(value->width) * value->height);
        for (uint32_t y = 0; y < value->height; ++y) {
            const auto row = value->pixels.begin() + detail::StorageIndex(*value, 0, y);
            state.pixels.insert(state.pixels.end(), row, row + value->width);
        }
        return state;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The reverse of BitmapOf: each packed row of width pixels goes to its storage row, and padding
// pixels are left untouched. std::copy writes in place, so the storage never reallocates. The call
// is refused while acquired is set.
bool SetBitmapPixels(FREObject bitmap, const std::vector<uint32_t>& pixels) {
    Value* value = detail::Find(bitmap);
    if (value == nullptr || value->kind != Kind::Bitmap || value->acquired ||
        pixels.size() != static_cast<size_t>(value->width) * value->height) {
        return false;
    }
    for (uint32_t y = 0; y < value->height; ++y) {
        const auto row = pixels.begin() + static_cast<size_t>(y) * value->width;
        std::copy(row, row + value->width, value->pixels.begin() + detail::StorageIndex(*value, 0, y));
    }
    return true;
}

// Invalidates every FREObject made so far, including handles held inside arrays.
void ReleaseValues() {
    detail::RemoveAll();
}

// Each construction enters the runtime once and its destructor leaves once, as InRuntime does.
RuntimeThreadScope::RuntimeThreadScope() {
    detail::EnterRuntime();
}
RuntimeThreadScope::~RuntimeThreadScope() {
    detail::LeaveRuntime();
}

// ---- Contexts

struct Context::Impl {
    std::string type;
    // The table entries with a non-null name, copied in table order together with their names as
    // strings.
    std::vector<std::pair<std::string, FRENamedFunction>> functions;
    // Shared with the registry in detail while the context is registered.
    std::shared_ptr<detail::EventQueue> queue;
};

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Context::~Context() = default;

// The context's address is its FREContext: unique while it lives.
FREContext Context::Handle() const {
    // The cast only fits the FREContext pointer type. The same address keys the queue registration
    // and is passed to the extension's functions.
    return const_cast<Context*>(this);
}

std::vector<std::string> Context::FunctionNames() const {
    std::vector<std::string> names;
    // On a bad_alloc the list comes back empty rather than partial.
    try {
        for (const auto& [name, function] : impl_->functions) names.push_back(name);
    } catch (const std::bad_alloc&) {
        names.clear();
    }
    return names;
}

std::optional<FREObject> Context::Call(std::string_view name, const std::vector<FREObject>& args) {
    // The first entry with the name wins if a table lists a name twice. An entry with a null
    // function pointer counts as missing.
    const auto found = std::find_if(impl_->functions.begin(), impl_->functions.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found == impl_->functions.end() || found->second.function == nullptr) return std::nullopt;
    std::vector<FREObject> argv;
    try {
        // Copied because the C signature takes a mutable array, so the caller's vector is never
        // passed in.
        argv = args;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    InRuntime runtime;
    // Runs on the calling thread inside the runtime scope. The function's result, which may be
    // null, is returned as it is.
    return found->second.function(Handle(), found->second.functionData, static_cast<uint32_t>(argv.size()),
                                  argv.data());
}

std::optional<StatusEvent> Context::WaitEvent(std::chrono::milliseconds timeout) {
    detail::EventQueue& queue = *impl_->queue;
    std::unique_lock<std::mutex> guard(queue.lock);
    // The predicate form ignores spurious wakeups and returns at once when an event is already
    // queued. A zero timeout checks only once.
    if (!queue.ready.wait_for(guard, timeout, [&] { return !queue.events.empty(); })) return std::nullopt;
    StatusEvent event = std::move(queue.events.front());
    queue.events.pop_front();
    return event;
}

std::vector<StatusEvent> Context::TakeEvents() {
    detail::EventQueue& queue = *impl_->queue;
    std::lock_guard<std::mutex> guard(queue.lock);
    std::vector<StatusEvent> events;
    try {
        events.assign(std::make_move_iterator(queue.events.begin()),
                      std::make_move_iterator(queue.events.end()));
    } catch (const std::bad_alloc&) {
        // On a bad_alloc an empty list comes back and the queue is not cleared.
        return {};
    }
    queue.events.clear();
    return events;
}

// ---- Extensions

struct Extension::Impl {
    void* library = nullptr;
    // Found by Load and run once, by the destructor.
    FREFinalizer finalizer = nullptr;
    // This and the two context hooks below are filled in by the extension's initializer.
    void* extensionData = nullptr;
    FREContextInitializer contextInitializer = nullptr;
    FREContextFinalizer contextFinalizer = nullptr;
    std::vector<std::unique_ptr<Context>> contexts;
};

Extension::Extension(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Extension> Extension::Load(const std::string& path, const std::string& initializer,
                                           const std::string& finalizer, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::unique_ptr<Extension> {
        if (error != nullptr) *error = reason;
        return nullptr;
    };
    try {
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL
        // keeps the library's symbols out of the global namespace.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            return fail(reason != nullptr ? reason : "cannot load " + path);
        }
        auto init = reinterpret_cast<FREInitializer>(dlsym(library, initializer.c_str()));
        auto fini = reinterpret_cast<FREFinalizer>(dlsym(library, finalizer.c_str()));
        if (init == nullptr || fini == nullptr) {
            dlclose(library);
            // When both entry points are missing, the reason names only the initializer.
            return fail(path + " lacks " + (init == nullptr ? initializer : finalizer));
        }
        auto impl = std::make_unique<Impl>();
        impl->library = library;
        impl->finalizer = fini;
        // The constructor is private, so make_unique cannot reach it.
        std::unique_ptr<Extension> extension(new Extension(std::move(impl)));
        InRuntime runtime;
        // The Extension exists before the initializer runs, so the initializer writes straight
        // into its Impl fields.
        init(&extension->impl_->extensionData, &extension->impl_->contextInitializer,
             &extension->impl_->contextFinalizer);
        return extension;
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

// Disposes the contexts from the last created to the first, running the context finalizer for each
// and discarding their leftover events. It then runs the extension finalizer and closes the
// library last, because the finalizer's code lives in it.
Extension::~Extension() {
    while (!impl_->contexts.empty()) DisposeContext(impl_->contexts.back().get());
    {
        InRuntime runtime;
        impl_->finalizer(impl_->extensionData);
    }
    dlclose(impl_->library);
}

Context* Extension::CreateContext(const std::string& type) {
    try {
        auto impl = std::make_unique<Context::Impl>();
        impl->type = type;
        impl->queue = std::make_shared<detail::EventQueue>();
        // A second owner is taken before impl is moved into the Context, for RegisterQueue.
        std::shared_ptr<detail::EventQueue> queue = impl->queue;
        // The context is owned by the list before the initializer runs.
        impl_->contexts.push_back(std::unique_ptr<Context>(new Context(std::move(impl))));
        Context* context = impl_->contexts.back().get();
        // Registered first: the initializer may already dispatch.
        detail::RegisterQueue(context->Handle(), std::move(queue));
        if (impl_->contextInitializer != nullptr) {
            uint32_t count = 0;
            const FRENamedFunction* table = nullptr;
            {
                InRuntime runtime;
                impl_->contextInitializer(impl_->extensionData,
                                          reinterpret_cast<const uint8_t*>(type.c_str()), context->Handle(),
                                          &count, &table);
            }
            // A null table or a count of zero leaves the context with no functions.
            for (uint32_t i = 0; table != nullptr && i < count; ++i) {
                if (table[i].name == nullptr) continue;
                context->impl_->functions.emplace_back(reinterpret_cast<const char*>(table[i].name),
                                                       table[i]);
            }
        }
        return context;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A pointer not in the list returns an empty list and does nothing. The finalizer runs while the
// queue is still registered, so its dispatches are queued. Unregistering next makes later
// dispatches from other threads return false. The leftover events are taken before erase destroys
// the Context.
std::vector<StatusEvent> Extension::DisposeContext(Context* context) {
    const auto found = std::find_if(impl_->contexts.begin(), impl_->contexts.end(),
                                    [&](const auto& owned) { return owned.get() == context; });
    if (found == impl_->contexts.end()) return {};
    if (impl_->contextFinalizer != nullptr) {
        InRuntime runtime;
        impl_->contextFinalizer(context->Handle());
    }
    detail::UnregisterQueue(context->Handle());
    std::vector<StatusEvent> left = context->TakeEvents();
    impl_->contexts.erase(found);
    return left;
}

}  // namespace fre::host
