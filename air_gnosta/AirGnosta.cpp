// The recognition extension: 21 functions that forward host calls to the recognition library's
// one entry as numbered commands, and the status events its cameras and gestures send back.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "air_gnosta/GnostaBinding.h"
#include "air_gnosta/GnostaEvents.h"
#include "platform/fre/extension/Conversions.h"
#include "platform/fre/fre.h"
#include "platform/guard/FaultGuard.h"
#include "platform/text/Utf8.h"

namespace air_gnosta {

namespace {

using fre::extension::NumberAt;
using fre::extension::ToAddress;
using fre::extension::ToInt;

// Reinterprets a NUL-terminated text as the unsigned byte pointer the runtime API takes for names
// and UTF-8 texts. Nothing is copied, so the text must outlive the call.
const uint8_t* Text(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

// ---- The objects each Alloc returned, per kind, until their Free. A Number that names none of
// them never reaches the library as an address.

enum Kind { kRecognition, kCamera, kGesture, kKinds };

// One lock guards all three sets, so a handle check on one thread never races a Register or
// Unregister on another.
std::mutex registryLock;
// One set per Kind, indexed by the enum, with kKinds giving the array size. An address is live
// only in the set of the kind whose Alloc added it, so a camera handle passed to a recognition
// function reads as 0.
std::set<uint64_t> live[kKinds];

void Register(Kind kind, uint64_t address) {
    std::lock_guard<std::mutex> guard(registryLock);
    live[kind].insert(address);
}

bool IsLive(Kind kind, uint64_t address) {
    std::lock_guard<std::mutex> guard(registryLock);
    return live[kind].count(address) != 0;
}

void Unregister(Kind kind, uint64_t address) {
    std::lock_guard<std::mutex> guard(registryLock);
    live[kind].erase(address);
}

// Runs after the library is unloaded. Every handle the host still holds then fails IsLive, so no
// later call sends an address of an unloaded object.
void ForgetAll() {
    std::lock_guard<std::mutex> guard(registryLock);
    for (std::set<uint64_t>& objects : live) objects.clear();
}

// ---- One command: every slot zero but those set; without a bound library nothing is sent and
// the command gives 0 with null results.
struct Command {
    // Ten slots each for pointers in, integers in and results out. All are zeroed, so any slot a
    // function leaves unset reaches the library as null or 0.
    void* pointers[10] = {};
    int64_t values[10] = {};
    void* results[10] = {};

    // Entry is read anew on every Send, so once Unload clears the binding a command reaches
    // nothing and its results stay null.
    int32_t Send(int32_t command) {
        const GnostaFunction entry = Entry();
        return entry != nullptr ? entry(command, pointers, values, results) : 0;
    }
};

// Gives null when the runtime cannot make the Number, and callers pass that null on as their
// answer.
FREObject NewNumber(double value) {
    FREObject object = nullptr;
    return FRENewObjectFromDouble(value, &object) == FRE_OK ? object : nullptr;
}

FREObject NewInteger(int32_t value) {
    FREObject object = nullptr;
    return FRENewObjectFromInt32(value, &object) == FRE_OK ? object : nullptr;
}

// Handles reach the host as Numbers holding the object's address, and Call::Address turns them
// back.
FREObject AddressNumber(void* address) {
    return NewNumber(static_cast<double>(reinterpret_cast<uintptr_t>(address)));
}

// A bitmap lent for one command. Packed top-down pixels are passed in place; any other layout
// goes through a packed copy (read before the command, written back after it when asked).
class LentBitmap {
  public:
    // Acquired means a non-null argument, an FRE_OK answer and non-null pixel memory. Only then is
    // anything copied or later released.
    explicit LentBitmap(FREObject bitmap) : bitmap_(bitmap) {
        acquired_ = bitmap != nullptr && FREAcquireBitmapData2(bitmap, &descriptor_) == FRE_OK &&
                    descriptor_.bits32 != nullptr;
        // Example: 640x480 with lineStride32 648 is not packed. The scratch buffer is sized to
        // 307200 pixels, and each of the 480 rows copies 2560 bytes.
        if (acquired_ && !Packed()) {
            scratch().resize(size_t{descriptor_.width} * descriptor_.height);
            ForEachRow(
                [](uint32_t* packed, uint32_t* row, size_t bytes) { std::memcpy(packed, row, bytes); });
        }
    }
    // The pixels lent to a command stay valid only while this object lives, so every caller keeps
    // it in scope across Send.
    ~LentBitmap() {
        if (acquired_) FREReleaseBitmapData(bitmap_);
    }
    LentBitmap(const LentBitmap&) = delete;
    LentBitmap& operator=(const LentBitmap&) = delete;

    bool Acquired() const { return acquired_; }
    uint32_t Width() const { return descriptor_.width; }
    uint32_t Height() const { return descriptor_.height; }
    // Four bytes per pixel, computed in 64 bits. For example, 640x480 gives 1228800.
    int64_t Bytes() const { return int64_t{descriptor_.width} * descriptor_.height * 4; }
    // A packed bitmap lends its own memory, so commands write the bitmap directly and WriteBack
    // has nothing to do.
    uint32_t* Pixels() { return Packed() ? descriptor_.bits32 : scratch().data(); }
    // After a command wrote Pixels(): the bitmap's own memory gets them.
    void WriteBack() {
        // Copies back in the same row order the constructor read, so inverted bitmaps regain their
        // bottom-first layout.
        if (acquired_ && !Packed())
            ForEachRow(
                [](uint32_t* packed, uint32_t* row, size_t bytes) { std::memcpy(row, packed, bytes); });
    }

  private:
    // Packed means no padding after rows and the top row first, which is already the layout the
    // library receives.
    bool Packed() const { return descriptor_.lineStride32 == descriptor_.width && !descriptor_.isInvertedY; }
    // One buffer per thread, kept between calls: frames of the same size allocate nothing.
    static std::vector<uint32_t>& scratch() {
        // Shared by every LentBitmap on a thread. The constructor's resize reuses its capacity
        // when a frame has the same size as the last one.
        thread_local std::vector<uint32_t> buffer;
        return buffer;
    }
    template <typename Copy>
    void ForEachRow(Copy copy) {
        // y walks the packed copy top-down, while row picks the matching line in the bitmap's
        // memory. For an inverted bitmap of height 480, y 0 maps to row 479.
        for (uint32_t y = 0; y < descriptor_.height; ++y) {
            const uint32_t row = descriptor_.isInvertedY ? descriptor_.height - 1 - y : y;
            // Packed offsets step by width and bitmap offsets by lineStride32. Both are computed
            // in size_t.
            copy(scratch().data() + size_t{y} * descriptor_.width,
                 descriptor_.bits32 + size_t{row} * descriptor_.lineStride32, size_t{descriptor_.width} * 4);
        }
    }

    FREObject bitmap_;
    FREBitmapData2 descriptor_{};
    bool acquired_ = false;
};

// A new transparent bitmap filled with 0xFFFFFFFF; a 0 side becomes 1.
FREObject MakeBitmap(uint32_t width, uint32_t height) {
    // Width, height, the transparent flag and the fill colour, in the order BitmapData's
    // constructor takes them.
    FREObject args[4] = {};
    FREObject bitmap = nullptr;
    // Any failed step, including the constructor call, gives null.
    if (FRENewObjectFromUint32(width == 0 ? 1 : width, &args[0]) != FRE_OK ||
        FRENewObjectFromUint32(height == 0 ? 1 : height, &args[1]) != FRE_OK ||
        FRENewObjectFromBool(1, &args[2]) != FRE_OK ||
        FRENewObjectFromUint32(0xFFFFFFFFu, &args[3]) != FRE_OK ||
        FRENewObject(Text("flash.display.BitmapData"), 4, args, &bitmap, nullptr) != FRE_OK) {
        return nullptr;
    }
    return bitmap;
}

// ---- Reading the arguments of one call.
struct Call {
    FREContext context;
    uint32_t argc;
    FREObject* argv;

    // Every argv read goes through this: a null argv or an index at or past argc counts as absent.
    bool Has(uint32_t index) const { return argv != nullptr && index < argc; }
    // A handle Number as an address; nullopt when absent or unreadable.
    std::optional<uint64_t> Address(uint32_t index = 0) const {
        // Either step can give nothing, so a missing argument, a non-Number or a Number ToAddress
        // refuses all yield nullopt.
        const std::optional<double> number = NumberAt(argc, argv, index);
        return number ? ToAddress(*number) : std::nullopt;
    }
    // The object of `kind` named by the first argument; 0 when it names none.
    uint64_t Object(Kind kind) const {
        const std::optional<uint64_t> address = Address();
        // A readable address that is not in the kind's live set gives 0, the same as an absent
        // one, so callers test only for 0.
        return address && IsLive(kind, *address) ? *address : 0;
    }
    // An int read as the runtime reads one (integral Numbers only), else the default.
    int32_t Int32(uint32_t index, int32_t fallback) const {
        int32_t value = 0;
        // An absent argument and a failed conversion both give the fallback, for example
        // GestureAlloc's 800.
        return Has(index) && FREGetObjectAsInt32(argv[index], &value) == FRE_OK ? value : fallback;
    }
    // A text lent for the call, or null when absent or unreadable.
    const char* Utf8(uint32_t index) const {
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        // The buffer belongs to the runtime and serves this call only, so callers copy it or use
        // it before returning.
        if (!Has(index) || FREGetObjectAsUTF8(argv[index], &length, &text) != FRE_OK) return nullptr;
        return reinterpret_cast<const char*>(text);
    }
};

// Goes through uintptr_t so the 64-bit handle becomes a pointer of the platform's width.
void* AsPointer(uint64_t address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

// ---- The functions.

FREObject SetDllPath(const Call& call) {
    // An absent or non-text argument loads nothing.
    const char* utf8 = call.Utf8(0);
    if (utf8 == nullptr) return nullptr;
    std::string text(utf8);
    // The wide loader runs first, and its success ends the call. The steps below run only when it
    // fails.
    if (LoadWide(platform::text::Utf8ToWide(text)) == 0) return nullptr;
    // Three leading bytes are removed before the path is tested on disk. A text of exactly those
    // three bytes keeps them.
    if (text.size() > 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // The narrow loader is tried only for a path that exists.
    if (::access(text.c_str(), F_OK) == 0) LoadNarrow(text);
    return nullptr;
}

FREObject RecogObjectAlloc(const Call& call) {
    // The first argument is the bitmap whose pixels, byte count and sides the library receives at
    // creation.
    if (!call.Has(0)) return nullptr;
    LentBitmap bitmap(call.argv[0]);
    if (!bitmap.Acquired()) return nullptr;
    Command command;
    command.pointers[0] = bitmap.Pixels();
    command.values[0] = bitmap.Bytes();
    command.values[1] = bitmap.Width();
    command.values[2] = bitmap.Height();
    // The command's own result is ignored; only results[0] shows whether an object was made.
    command.Send(gnosta::kRecogAlloc);
    void* object = command.results[0];
    if (object == nullptr) return nullptr;
    // Registered only after success, so a failed Alloc leaves no live handle.
    Register(kRecognition, reinterpret_cast<uintptr_t>(object));
    return AddressNumber(object);
}

FREObject RecogObjectFree(const Call& call) {
    // A handle that is not a live recognition object sends nothing and answers null.
    const uint64_t object = call.Object(kRecognition);
    if (object == 0) return nullptr;
    Command command;
    command.pointers[0] = AsPointer(object);
    command.Send(gnosta::kRecogFree);
    // From here the same Number reads as 0 in every recognition function, until an Alloc returns
    // that address again.
    Unregister(kRecognition, object);
    // Answers 1 whatever the library's result.
    return NewNumber(1);
}

// Sends one name/value pair to an object's settings; absent texts travel as null.
int32_t SendSetting(int32_t commandNumber, uint64_t object, const char* name, const char* value) {
    Command command;
    command.pointers[0] = AsPointer(object);
    // The const_cast only fits the void* slots; the texts are lent for this one command.
    command.pointers[1] = const_cast<char*>(name);
    command.pointers[2] = const_cast<char*>(value);
    return command.Send(commandNumber);
}

// The recognition object learns the frame's size before each frame command.
void SendFrameSize(uint64_t object, const LentBitmap& bitmap) {
    // The to_string temporary lives until the end of the full expression, so its pointer stays
    // valid through Send. A 640x480 frame sends "width"="640", then "height"="480".
    SendSetting(gnosta::kRecogSet, object, "width", std::to_string(bitmap.Width()).c_str());
    SendSetting(gnosta::kRecogSet, object, "height", std::to_string(bitmap.Height()).c_str());
}

FREObject RecogObjectPushFrame(const Call& call) {
    // A missing handle or missing bitmap answers null before anything is acquired. A readable
    // handle that is not live answers 0 below instead.
    if (!call.Has(1) || !call.Address()) return nullptr;
    LentBitmap bitmap(call.argv[1]);
    if (!bitmap.Acquired()) return nullptr;
    const uint64_t object = call.Object(kRecognition);
    if (object == 0) return NewNumber(0);  // as an unbound library answers
    // The sizes go before every frame, so the recognition object follows bitmaps whose size
    // changes between calls.
    SendFrameSize(object, bitmap);
    Command command;
    command.pointers[0] = AsPointer(object);
    command.pointers[1] = bitmap.Pixels();
    command.values[0] = bitmap.Bytes();
    return NewNumber(command.Send(gnosta::kRecogPushFrame));
}

// [{"x":..,"y":..},...] of the first 50 points; an odd count drops its last integer.
std::string PointText(const int32_t* list, int32_t count) {
    // Clamps the count to 0..100 integers and clears the low bit. Count 7 gives 6 integers, or
    // three points. Count 250 gives 100 integers, or fifty points. A negative count gives "[]".
    const int32_t integers = std::min(std::max(count, 0), 100) & ~1;
    std::string text = "[";
    for (int32_t i = 0; i < integers; i += 2) {
        if (i != 0) text += ',';
        text += "{\"x\":" + std::to_string(list[i]) + ",\"y\":" + std::to_string(list[i + 1]) + "}";
    }
    return text + "]";
}

FREObject RecogObjectPoints(const Call& call) {
    if (!call.Has(1) || !call.Address()) return nullptr;
    // The optional third argument is sent as values[1]. It is 100 when absent or not a Number.
    const std::optional<double> extraNumber = NumberAt(call.argc, call.argv, 2);
    const int32_t extra = extraNumber ? ToInt(*extraNumber, 100) : 100;
    int32_t count = 0;
    void* list = nullptr;
    {
        LentBitmap bitmap(call.argv[1]);
        if (!bitmap.Acquired()) return nullptr;
        const uint64_t object = call.Object(kRecognition);
        if (object == 0) return nullptr;  // as an unbound library answers: no list
        SendFrameSize(object, bitmap);
        Command command;
        command.pointers[0] = AsPointer(object);
        command.pointers[1] = bitmap.Pixels();
        command.values[0] = bitmap.Bytes();
        command.values[1] = extra;
        // The result is the number of integers in the list, and results[0] is the list itself.
        count = command.Send(gnosta::kRecogPoints);
        list = command.results[0];
    }
    if (list == nullptr) return nullptr;
    std::string text = PointText(static_cast<const int32_t*>(list), count);
    // The list is owned here after the command and is freed with std::free once its text is built.
    std::free(list);
    FREObject answer = nullptr;
    // The answer is a JSON String. For example, count 2 with list 10,20 gives [{"x":10,"y":20}].
    return FRENewObjectFromUTF8(static_cast<uint32_t>(text.size()), Text(text.c_str()), &answer) == FRE_OK
               ? answer
               : nullptr;
}

FREObject RecogObjectSet(const Call& call) {
    const uint64_t object = call.Object(kRecognition);
    if (object == 0) return nullptr;
    // Missing texts go as null pointers. A zero result answers null; any other result answers
    // Number 1.
    return SendSetting(gnosta::kRecogSet, object, call.Utf8(1), call.Utf8(2)) != 0 ? NewNumber(1) : nullptr;
}

// Camera and gesture objects report to the context that made them.
FREObject Adopt(const Call& call, Kind kind, void* object) {
    // A null object from Alloc answers null and registers nothing.
    if (object == nullptr) return nullptr;
    // Every camera and gesture object starts with GnostaObjectHead. The context and status
    // function are set before the handle reaches the host, so the object's status events go to the
    // context that made it.
    auto* head = static_cast<GnostaObjectHead*>(object);
    head->context = call.context;
    head->statusFunction = GnostaDispatchStatusEvent;
    Register(kind, reinterpret_cast<uintptr_t>(object));
    return AddressNumber(object);
}

FREObject CameraObjectAlloc(const Call& call) {
    Command command;
    // Sends no inputs; the command's result is ignored and only results[0] counts.
    command.Send(gnosta::kCameraAlloc);
    return Adopt(call, kCamera, command.results[0]);
}

// The camera and gesture Free functions pass handle 0 on, as the library expects.
template <Kind kKind, int32_t kCommand>
FREObject FreeObject(const Call& call) {
    // A handle that is not live becomes 0, and the command is still sent.
    const uint64_t object = call.Object(kKind);
    Command command;
    command.pointers[0] = AsPointer(object);
    command.Send(kCommand);
    // Answers integer 1 in every case.
    if (object != 0) Unregister(kKind, object);
    return NewInteger(1);
}

// A command on a live camera answering its result as an integer; 0 for any other handle.
template <int32_t kCommand>
FREObject CameraQuery(const Call& call) {
    const uint64_t object = call.Object(kCamera);
    // A handle that is not live answers 0 without sending anything.
    if (object == 0) return NewInteger(0);
    Command command;
    command.pointers[0] = AsPointer(object);
    // Only Open sends a value: the second argument, or 0 when absent. For example,
    // CameraObjectOpen ret:1 0 sends 0.
    if constexpr (kCommand == gnosta::kCameraOpen) command.values[0] = call.Int32(1, 0);
    return NewInteger(command.Send(kCommand));
}

FREObject CameraObjectGetBitmapData(const Call& call) {
    const uint64_t object = call.Object(kCamera);
    if (object == 0) return nullptr;
    auto* head = static_cast<GnostaObjectHead*>(AsPointer(object));
    // The camera's thread writes these; a torn pair is caught by the library's byte count check.
    const int32_t state = __atomic_load_n(&head->frameState, __ATOMIC_ACQUIRE);
    const int32_t width = __atomic_load_n(&head->width, __ATOMIC_ACQUIRE);
    const int32_t height = __atomic_load_n(&head->height, __ATOMIC_ACQUIRE);
    // If there is no frame yet or either side is not positive, the answer is null without making a
    // bitmap.
    if (state == 0 || width <= 0 || height <= 0) return nullptr;
    // Example: a camera reporting 1280x720 gets a 1280x720 bitmap, and 3686400 bytes go in
    // values[0].
    FREObject made = MakeBitmap(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (made == nullptr) return nullptr;
    LentBitmap bitmap(made);
    if (!bitmap.Acquired()) return nullptr;
    Command command;
    command.pointers[0] = AsPointer(object);
    command.pointers[1] = bitmap.Pixels();
    command.values[0] = bitmap.Bytes();
    // A zero result answers null and the new bitmap is not returned. WriteBack runs only after a
    // non-zero result.
    if (command.Send(gnosta::kCameraFrame) == 0) return nullptr;
    bitmap.WriteBack();
    return made;
}

FREObject CameraObjectGetDevices(const Call&) {
    Command command;
    // The result is the device count, clamped to 0..kMaxDevices, so the loop's i < count never
    // passes the results slots.
    const int32_t count = std::clamp(command.Send(gnosta::kCameraDevices), 0, gnosta::kMaxDevices);
    FREObject array = nullptr;
    // With no devices the array stays null, so the answer is null rather than an empty Array.
    if (count > 0 && (FRENewObject(Text("Array"), 0, nullptr, &array, nullptr) != FRE_OK ||
                      FRESetArrayLength(array, static_cast<uint32_t>(count)) != FRE_OK)) {
        array = nullptr;
    }
    // All kMaxDevices slots are walked, not just count, so every name the library returned is
    // freed even when no array was made.
    for (int32_t i = 0; i < gnosta::kMaxDevices; ++i) {
        auto* name = static_cast<char*>(command.results[i]);
        if (array != nullptr && i < count) {
            // A null name becomes an empty String at its index.
            const char* text = name != nullptr ? name : "";
            FREObject string = nullptr;
            if (FRENewObjectFromUTF8(static_cast<uint32_t>(std::strlen(text)), Text(text), &string) == FRE_OK)
                FRESetArrayElementAt(array, static_cast<uint32_t>(i), string);
        }
        std::free(name);
    }
    return array;
}

// Like RecogObjectSet, but the library's result is the answer Number, and a handle not live as
// kKind answers 0.
template <Kind kKind, int32_t kCommand>
FREObject SetInfo(const Call& call) {
    const uint64_t object = call.Object(kKind);
    if (object == 0) return NewNumber(0);
    return NewNumber(SendSetting(kCommand, object, call.Utf8(1), call.Utf8(2)));
}

FREObject SnapScreen(const Call&) {
    Command command;
    // Sends no inputs. results[0] is a record of width, height and pixels, owned here afterwards.
    command.Send(gnosta::kSnapScreen);
    auto* record = static_cast<GnostaSnapshot*>(command.results[0]);
    if (record == nullptr) return nullptr;
    // Negative sides count as 0, which MakeBitmap turns into 1.
    const uint32_t width = static_cast<uint32_t>(std::max(record->width, 0));
    const uint32_t height = static_cast<uint32_t>(std::max(record->height, 0));
    FREObject made = MakeBitmap(width, height);
    if (made != nullptr) {
        LentBitmap bitmap(made);
        // Pixels are copied only when the made bitmap has exactly the record's sides. A 0x0 record
        // gets a 1x1 bitmap whose sides differ, so that bitmap keeps its fill.
        if (bitmap.Acquired() && record->pixels != nullptr && bitmap.Width() == width &&
            bitmap.Height() == height) {
            std::memcpy(bitmap.Pixels(), record->pixels, size_t{width} * height * 4);
            bitmap.WriteBack();
        }
    }
    // The record and its pixels are freed whether or not a bitmap was made.
    std::free(record->pixels);
    std::free(record);
    return made;
}

FREObject AirRefreshWindow(const Call& call) {
    if (!call.Has(0)) return NewInteger(0);
    FREBitmapData2 descriptor{};
    if (FREAcquireBitmapData2(call.argv[0], &descriptor) != FRE_OK) return NewInteger(0);
    // The bitmap is acquired only to learn its sides. The whole area is then marked changed so the
    // runtime redraws it.
    FREInvalidateBitmapDataRect(call.argv[0], 0, 0, descriptor.width, descriptor.height);
    FREReleaseBitmapData(call.argv[0]);
    return NewInteger(1);
}

FREObject GestureAlloc(const Call& call) {
    Command command;
    // Defaults of 800 and 600 apply when an argument is absent or not an integral Number.
    command.values[0] = call.Int32(0, 800);
    command.values[1] = call.Int32(1, 600);
    command.Send(gnosta::kGestureAlloc);
    return Adopt(call, kGesture, command.results[0]);
}

FREObject GesturePushFrame(const Call& call) {
    // Without a bitmap argument the answer is 0. A handle that is not live or an unreadable bitmap
    // answers null.
    if (!call.Has(1)) return NewNumber(0);
    const uint64_t object = call.Object(kGesture);
    if (object == 0) return nullptr;
    LentBitmap bitmap(call.argv[1]);
    if (!bitmap.Acquired()) return nullptr;
    Command command;
    command.pointers[0] = AsPointer(object);
    command.pointers[1] = bitmap.Pixels();
    command.values[0] = bitmap.Bytes();
    return NewNumber(command.Send(gnosta::kGesturePush));
}

FREObject Null() {
    return nullptr;
}

FREObject Zero() {
    return NewNumber(0);
}

struct Function {
    const char* name;
    FREObject (*run)(const Call&);
    // Functions whose faults are caught: the line their error event names and the answer
    // they give then (that of a 0 result). Line 0: not guarded.
    int faultLine = 0;
    FREObject (*faultAnswer)() = Null;
};

// Each entry's position fixes its Run<kIndex> instantiation and its place in the table given to
// the runtime. RecogObjectSynFast and RecogObjectSynSlow share one function.
const Function kFunctions[] = {
    {"setDLLPath", SetDllPath, 588},
    {"RecogObjectAlloc", RecogObjectAlloc},
    {"RecogObjectFree", RecogObjectFree},
    {"RecogObjectPushFrame", RecogObjectPushFrame},
    {"RecogObjectSynFast", RecogObjectPoints},
    {"RecogObjectSynSlow", RecogObjectPoints},
    {"RecogObjectSet", RecogObjectSet, 858},
    {"CameraObjectAlloc", CameraObjectAlloc},
    {"CameraObjectFree", FreeObject<kCamera, gnosta::kCameraFree>},
    {"CameraObjectOpen", CameraQuery<gnosta::kCameraOpen>},
    {"CameraObjectCount", CameraQuery<gnosta::kCameraCount>},
    {"CameraObjectStatus", CameraQuery<gnosta::kCameraStatus>},
    {"CameraObjectGetBitmapData", CameraObjectGetBitmapData},
    {"CameraObjectGetDevices", CameraObjectGetDevices},
    {"CameraObjectSet", SetInfo<kCamera, gnosta::kCameraSet>, 1145, Zero},
    {"SnapScreen", SnapScreen},
    {"AirRefreshWindow", AirRefreshWindow},
    {"GestureAlloc", GestureAlloc},
    {"GesturePushFrame", GesturePushFrame},
    {"GestureFree", FreeObject<kGesture, gnosta::kGestureFree>},
    {"GestureSetInfo", SetInfo<kGesture, gnosta::kGestureSet>, 1389, Zero},
};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];
// Fixes the table at 21 entries; adding or removing one stops the build until this line changes
// too.
static_assert(kFunctionCount == 21);

template <size_t kIndex>
FREObject Run(FREContext context, void*, uint32_t argc, FREObject argv[]) {
    const Function& function = kFunctions[kIndex];
    // A null argv counts as zero arguments, so Call::Has never reads through it.
    const Call call{context, argv != nullptr ? argc : 0, argv};
    if (function.faultLine == 0) return function.run(call);
    FREObject answer = nullptr;
    const uint32_t code = platform::guard::Guarded([&] { answer = function.run(call); });
    if (code == platform::guard::kNoException) return answer;
    // On a fault the context gets an Air_Error event naming the function and its faultLine. The
    // answer is then faultAnswer's: null, or Number 0 for the two entries given Zero.
    DispatchErrorEvent(context, code, function.name, function.faultLine);
    return function.faultAnswer();
}

template <size_t... kIndex>
std::unique_ptr<FRENamedFunction[]> MakeTable(std::index_sequence<kIndex...>) {
    return std::unique_ptr<FRENamedFunction[]>(new FRENamedFunction[kFunctionCount]{
        // The pack expansion makes one entry per index, each calling Run<kIndex>, with a null
        // function data field.
        FRENamedFunction{Text(kFunctions[kIndex].name), nullptr, Run<kIndex>}...});
}

// A table per context, kept for the context's life (a runtime may read it until then) and freed
// with the context or, at the latest, with the extension.
std::mutex tablesLock;
// Keyed by context, so each context owns its own table; erasing an entry frees that table.
std::map<FREContext, std::unique_ptr<FRENamedFunction[]>> tables;

void ContextInitializer(void*, const uint8_t*, FREContext context, uint32_t* numFunctionsToSet,
                        const FRENamedFunction** functionsToSet) {
    if (numFunctionsToSet == nullptr || functionsToSet == nullptr) return;
    std::lock_guard<std::mutex> guard(tablesLock);
    // operator[] creates the slot for a new context. A repeated initialisation replaces and frees
    // the earlier table.
    std::unique_ptr<FRENamedFunction[]>& table = tables[context];
    table = MakeTable(std::make_index_sequence<kFunctionCount>());
    *numFunctionsToSet = static_cast<uint32_t>(kFunctionCount);
    *functionsToSet = table.get();
}

void ContextFinalizer(FREContext context) {
    std::lock_guard<std::mutex> guard(tablesLock);
    tables.erase(context);
}

}  // namespace

}  // namespace air_gnosta

#define AIR_GNOSTA_EXPORT __attribute__((visibility("default")))

extern "C" {

AIR_GNOSTA_EXPORT void ExtInitializerVB(void** extDataToSet, FREContextInitializer* ctxInitializerToSet,
                                        FREContextFinalizer* ctxFinalizerToSet) {
    // The extension keeps no data of its own.
    if (extDataToSet != nullptr) *extDataToSet = nullptr;
    if (ctxInitializerToSet != nullptr) *ctxInitializerToSet = air_gnosta::ContextInitializer;
    if (ctxFinalizerToSet != nullptr) *ctxFinalizerToSet = air_gnosta::ContextFinalizer;
}

AIR_GNOSTA_EXPORT void ExtFinalizerVB(void*) {
    // A fault while unloading is printed rather than passed on, and ForgetAll runs either way.
    if (platform::guard::Guarded([] { air_gnosta::Unload(); }) != platform::guard::kNoException)
        std::printf("%s error\n", "ExtFinalizerVB");
    // The library's objects went with it.
    air_gnosta::ForgetAll();
}

// Identifies this build of the extension.
AIR_GNOSTA_EXPORT int32_t Air_gnosta_for_64bit_release() {
    // A fixed 64 answered to any caller.
    return 64;
}

}  // extern "C"
