// The store's settings file: compact JSON, read once at start and rewritten whole on each save.

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "vistrel/engine/Log.h"
#include "vistrel/engine/Store.h"
#include "vistrel/engine/Text.h"

namespace vistrel {

namespace {

// Both the read stream and the write stream use a heap buffer of this size. rapidjson's file
// streams move the file through it one chunk at a time, so a settings file of a few hundred bytes
// takes a single read.
constexpr size_t kStreamBufferBytes = 65536;
// Settings are a few hundred bytes; anything this large is not ours and counts as malformed.
constexpr off_t kLargestSettingsFile = 1 << 20;

using Value = rapidjson::Value;

// This deleter lets every early return close the FILE. After fdopen the FILE owns the descriptor,
// so fclose also closes the fd.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A marker entry and then the text of the last error, as an outside text (never a format).
void LogMarker(const char* marker) {
    // errno is saved first because writeLog and strerror_r may change it. It is restored on exit
    // so the caller still sees the error that was set before the marker.
    const int error = errno;
    char buffer[256];
    // This is the GNU form of strerror_r, which returns a pointer that may point into `buffer` or
    // to a static text. That is why the return value is logged and not `buffer`.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    writeLog("Store", __LINE__, "%s", marker);
    writeLog("Store", __LINE__, "%s", text);
    errno = error;
}

// A non-object (for example "video": 5, or a number inside the hotkey array) gives nullptr.
// FindMember is only valid on objects, so this check lets callers look up names on any value
// without testing its type first.
const Value* Member(const Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// IsInt accepts only numbers that fit in an int. So 3000000000, 2.5 or "5" all return false, and
// `*out` keeps its old value.
bool ReadInt(const Value& object, const char* name, int* out) {
    const Value* value = Member(object, name);
    if (value == nullptr || !value->IsInt()) return false;
    *out = value->GetInt();
    return true;
}

// A JSON boolean, or an integer where 1 or more means true.
bool ReadFlag(const Value& object, const char* name, bool* out) {
    // Traced: true → true, 0 → false, 1 → true, 7 → true, -3 → false. A string such as "true" or a
    // double such as 1.0 is not read.
    const Value* value = Member(object, name);
    if (value == nullptr) return false;
    if (value->IsBool()) {
        *out = value->GetBool();
        return true;
    }
    if (value->IsInt()) {
        *out = value->GetInt() >= 1;
        return true;
    }
    return false;
}

// A missing or non-integer member counts as 0. For example, {"left":"x","top":2} gives left 0, top
// 2, right 0, bottom 0.
int IntOrZero(const Value& object, const char* name) {
    int value = 0;
    ReadInt(object, name, &value);
    return value;
}

// Opens only a regular file; O_NONBLOCK keeps a FIFO at the path from blocking the start.
FilePtr OpenSettingsForReading(const std::string& path, bool* tooLarge) {
    // Leaves `*tooLarge` untouched when it returns nullptr. Otherwise it returns a FILE that owns
    // the descriptor. A missing file, a directory or a device yields nullptr.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    *tooLarge = info.st_size > kLargestSettingsFile;
    // If fdopen fails, nothing owns the descriptor yet, so it is closed here.
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) close(fd);
    return FilePtr(file);
}

}  // namespace

// Applies only the fields that are present, of the right type and within the ranges checked here;
// every other setting keeps the value it had before the call. Some fields are assigned directly
// and others go through the store's setters.
void Store::loadSettings() {
    // The path "none" turns off both reading and writing of the settings file.
    if (settingPath_ == L"none") return;
    bool tooLarge = false;
    FilePtr file = OpenSettingsForReading(WideToAnsi(settingPath_), &tooLarge);
    if (file == nullptr) return;
    writeLog("Store", __LINE__, "Start reading setting");
    // The start message is logged before this check, so an oversized file shows a start entry with
    // no completion entry, and no setting changes.
    if (tooLarge) return;

    std::unique_ptr<char[]> buffer(new char[kStreamBufferBytes]);
    rapidjson::FileReadStream stream(file.get(), buffer.get(), kStreamBufferBytes);
    rapidjson::Document document;
    // Iterative parsing: deep nesting cannot exhaust the stack.
    document.ParseStream<rapidjson::kParseIterativeFlag>(stream);
    // The whole text is parsed before any field is read. A syntax error, or a top level that is an
    // array or a scalar, leaves every setting as it was.
    if (document.HasParseError() || !document.IsObject()) return;

    // Out-of-range values are skipped like wrong types: the current value stays.
    int number = 0;
    bool flag = false;
    if (ReadInt(document, "quality", &number)) setQuality(number);

    if (const Value* video = Member(document, "video")) {
        if (ReadFlag(*video, "isCapture", &flag)) video_.isCapture = flag;
        // Missing corners become 0. The rectangle is stored in savedRect, while saveSettings
        // writes video_.captureRect.
        if (const Value* rect = Member(*video, "captureRect"); rect != nullptr && rect->IsObject())
            video_.savedRect = {IntOrZero(*rect, "left"), IntOrZero(*rect, "top"), IntOrZero(*rect, "right"),
                                IntOrZero(*rect, "bottom")};
        if (ReadInt(*video, "bitrate", &number) && number > 0) video_.bitrate = number;
        // Only 0 and 1 are accepted; for example, fps 2 is skipped.
        if (ReadInt(*video, "fps", &number) && (number == 0 || number == 1)) video_.frameRateIndex = number;
        if (ReadInt(*video, "captureMethod", &number)) setCaptureMethod(number);
    }

    if (const Value* audio = Member(document, "audio")) {
        if (ReadInt(*audio, "sampleRate", &number)) audio_.sampleRate = number;
        if (ReadInt(*audio, "bitrate", &number) && number > 0) audio_.bitrate = number;
        if (ReadInt(*audio, "channels", &number)) audio_.channels = number;
        if (ReadInt(*audio, "bits", &number)) audio_.bits = number;
        if (ReadFlag(*audio, "captureMicrophone", &flag)) setCaptureMicrophone(flag);
        if (ReadFlag(*audio, "capturePlayback", &flag)) setCapturePlayback(flag);
        if (ReadFlag(*audio, "filterMic", &flag)) setDenoise(flag);
        // IsNumber also accepts integers, so a stored 1 becomes 1.0 through GetDouble.
        if (const Value* strength = Member(*audio, "filterWC"); strength != nullptr && strength->IsNumber())
            setDenoiseLevel(strength->GetDouble());
    }

    if (const Value* camera = Member(document, "camera")) {
        if (ReadFlag(*camera, "isCaptureCamera", &flag)) setCaptureCamera(flag);
        if (ReadFlag(*camera, "isOnlyCaptureCamera", &flag)) setOnlyCaptureCamera(flag);
        // -1 is the lowest device number accepted here.
        if (ReadInt(*camera, "device", &number) && number >= -1) selectCameraDevice(number);
    }

    // Each element needs an integer "action" and a string "keycode"; elements missing either are
    // skipped one by one. Passing the explicit length keeps a keycode that contains a NUL byte
    // whole.
    if (const Value* hotkeys = Member(document, "hotkey"); hotkeys != nullptr && hotkeys->IsArray()) {
        for (const Value& element : hotkeys->GetArray()) {
            const Value* keycode = Member(element, "keycode");
            if (ReadInt(element, "action", &number) && keycode != nullptr && keycode->IsString())
                setHotkey(number, std::string(keycode->GetString(), keycode->GetStringLength()));
        }
    }

    if (const Value* mouse = Member(document, "mouse")) {
        if (ReadInt(*mouse, "pointStyle", &number)) setPointStyle(number);
        if (ReadInt(*mouse, "shapeStyle", &number)) setShapeStyle(number);
        if (ReadInt(*mouse, "pressStyle", &number)) setPressStyle(number);
    }
    // Reached only when parsing succeeded, whether or not any field was applied.
    writeLog("Store", __LINE__, "Complete reading setting");
}

namespace {

// The int is converted to unsigned before writing, so only non-negative values keep their number.
template <typename Writer>
void WriteUnsigned(Writer& writer, const char* key, int value) {
    writer.Key(key);
    writer.Uint(static_cast<unsigned>(value));
}

// Used for fields that may legitimately be negative, such as the -1 device and style values or
// rectangle corners.
template <typename Writer>
void WriteSigned(Writer& writer, const char* key, int value) {
    writer.Key(key);
    writer.Int(value);
}

}  // namespace

// The document goes to a temporary file beside the settings file, which replaces it only once
// written and synced: a failed save leaves the previous settings whole and no temporary behind.
void Store::saveSettings() {
    if (settingPath_ == L"none") return;
    writeLog("Store", __LINE__, "Start saving setting");
    const std::string path = WideToAnsi(settingPath_);
    // mkostemp replaces the XXXXXX. Keeping the temporary file in the same directory keeps the
    // later rename on one filesystem, where it replaces the target in a single step.
    std::string temporary = path + ".XXXXXX";

    LogMarker("1");
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    // The temporary file is private; the replacement keeps the old file's permissions, or the usual ones.
    struct stat previous {};
    // The mask keeps only the permission bits of st_mode and drops the file-type bits. When no
    // settings file exists yet, stat fails and 0644 is used.
    fchmod(fd, stat(path.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644);
    // If fdopen fails, the descriptor is still owned here, so it is closed and the temporary file
    // removed.
    FilePtr file(fdopen(fd, "wb"));
    if (file == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        writeLog("Store", __LINE__, "%s", "");
        return;
    }
    LogMarker("2");
    std::unique_ptr<char[]> buffer(new char[kStreamBufferBytes]);
    rapidjson::FileWriteStream stream(file.get(), buffer.get(), kStreamBufferBytes);
    // rapidjson::Writer emits compact JSON with no whitespace.
    rapidjson::Writer<rapidjson::FileWriteStream> writer(stream);
    LogMarker("3");

    LogMarker("4");
    // The key order here differs from the order loadSettings reads them in; the loader finds
    // members by name, so order does not matter.
    writer.StartObject();
    WriteSigned(writer, "quality", quality_);
    writer.Key("mouse");
    writer.StartObject();
    WriteSigned(writer, "pointStyle", mouse_.pointStyle);
    WriteSigned(writer, "pressStyle", mouse_.pressStyle);
    WriteSigned(writer, "shapeStyle", mouse_.shapeStyle);
    writer.EndObject();
    writer.Key("video");
    writer.StartObject();
    writer.Key("captureRect");
    writer.StartObject();
    WriteSigned(writer, "left", video_.captureRect.left);
    WriteSigned(writer, "top", video_.captureRect.top);
    WriteSigned(writer, "right", video_.captureRect.right);
    WriteSigned(writer, "bottom", video_.captureRect.bottom);
    writer.EndObject();
    WriteUnsigned(writer, "bitrate", video_.bitrate);
    WriteUnsigned(writer, "fps", video_.frameRateIndex);
    WriteUnsigned(writer, "captureMethod", video_.captureMethod);
    writer.EndObject();
    writer.Key("audio");
    writer.StartObject();
    WriteUnsigned(writer, "sampleRate", audio_.sampleRate);
    WriteUnsigned(writer, "bitrate", audio_.bitrate);
    WriteUnsigned(writer, "channels", audio_.channels);
    WriteUnsigned(writer, "bits", audio_.bits);
    // These audio flags are written as 0/1, while the camera flags below are written as JSON
    // booleans. ReadFlag reads both forms back.
    WriteUnsigned(writer, "captureMicrophone", audio_.captureMicrophone ? 1 : 0);
    WriteUnsigned(writer, "capturePlayback", audio_.capturePlayback ? 1 : 0);
    WriteUnsigned(writer, "filterMic", audio_.filterMic ? 1 : 0);
    writer.Key("filterWC");
    writer.Double(audio_.filterWC);
    writer.EndObject();
    writer.Key("camera");
    writer.StartObject();
    writer.Key("isCaptureCamera");
    writer.Bool(camera_.isCaptureCamera);
    writer.Key("isOnlyCaptureCamera");
    writer.Bool(camera_.isOnlyCaptureCamera);
    WriteSigned(writer, "device", camera_.device);
    writer.EndObject();
    writer.Key("hotkey");
    writer.StartArray();
    for (const auto& [action, keycode] : hotkeys_) {
        writer.StartObject();
        WriteUnsigned(writer, "action", action);
        writer.Key("keycode");
        writer.String(keycode.c_str(), static_cast<rapidjson::SizeType>(keycode.size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    // Flush moves rapidjson's buffer into stdio. ferror then catches any earlier failed write, and
    // fflush pushes stdio's buffer to the descriptor, which must happen before fsync.
    stream.Flush();
    const bool written = std::ferror(file.get()) == 0 && std::fflush(file.get()) == 0;
    LogMarker("5");

    // fsync is skipped when writing already failed.
    const bool synced = written && fsync(fileno(file.get())) == 0;
    // release() hands the FILE over so the unique_ptr does not close it a second time. fclose's
    // result is checked because it can report a write error that was deferred.
    const bool closed = std::fclose(file.release()) == 0;
    LogMarker("6");
    // Any failure removes the temporary file and leaves the previous settings file untouched.
    if (!synced || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        writeLog("Store", __LINE__, "%s", "");
        return;
    }
    writeLog("Store", __LINE__, "Complete saving setting");
}

}  // namespace vistrel
