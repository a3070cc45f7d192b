// A recognition library for tests: records every command with its thirty slots and answers as
// the test scripted. Its objects are zeroed blocks with the head the extension writes into.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gnosta/GnostaLayout.h"

namespace {

// Guards both the record and the script, and every exported function takes it before touching
// either.
std::mutex lock;
std::string recorded;

struct Script {
    // Both tables are indexed by command & 31, so commands 1 and 33 would share a slot. A command
    // that was never scripted answers 1.
    int32_t returns[32] = {};
    bool scripted[32] = {};
    int32_t listIntegers = 4;  // command 4: integers in the list (its return value)
    bool listNull = false;     // command 4: no list at all
    int32_t devices = 2;       // command 15
    int32_t snapWidth = 3, snapHeight = 2;
    bool snapNull = false;
    int32_t faultCommand = -1;  // this command faults
} script;

// The objects handed out, freed when the library goes.
struct Blocks {
    std::vector<void*> blocks;
    // Runs when the library's static objects are destroyed and frees every allocation block it
    // handed out.
    ~Blocks() {
        for (void* block : blocks) std::free(block);
    }
} objects;

// An address nothing is mapped at, read at run time so that the compiler cannot see the fault.
volatile uintptr_t nowhere = 16;

// For these commands, every non-null slot after the first is read as a C text and recorded in
// quotes.
bool TakesTexts(int32_t command) {
    return command == gnosta::kRecogSet || command == gnosta::kCameraSet || command == gnosta::kGestureSet;
}

// A null slot prints as "0" and any other slot goes through %p. The suffix marks a command whose
// ten result slots were not all null when it arrived.
void Record(int32_t command, void* p[10], int64_t v[10], void* r[10]) {
    std::string line = std::to_string(command) + " p:";
    for (int i = 0; i < 10; ++i) {
        line += i == 0 ? "" : ",";
        if (p[i] == nullptr) {
            line += "0";
        } else if (TakesTexts(command) && i > 0) {
            line += "\"" + std::string(static_cast<const char*>(p[i])) + "\"";
        } else {
            char hex[32];
            std::snprintf(hex, sizeof hex, "%p", p[i]);
            line += hex;
        }
    }
    line += " v:";
    for (int i = 0; i < 10; ++i) line += (i == 0 ? "" : ",") + std::to_string(v[i]);
    bool resultsZero = true;
    for (int i = 0; i < 10; ++i) resultsZero = resultsZero && r[i] == nullptr;
    line += resultsZero ? "" : " results-not-zero";
    recorded += line + "\n";
}

char* Copy(const std::string& text) {
    // Returns a malloc'd copy that includes the terminator.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

#define RECORDING_EXPORT __attribute__((visibility("default")))

extern "C" {

RECORDING_EXPORT const char* RecordedCalls() {
    std::lock_guard<std::mutex> guard(lock);
    // The pointer points into the record itself and stays valid only until the next command or
    // ForgetCalls, so callers copy it first.
    return recorded.c_str();
}

RECORDING_EXPORT void ScriptReset() {
    std::lock_guard<std::mutex> guard(lock);
    script = Script{};
}

RECORDING_EXPORT void ForgetCalls() {
    std::lock_guard<std::mutex> guard(lock);
    recorded.clear();
}

// What a command returns from now on.
RECORDING_EXPORT void ScriptReturn(int32_t command, int32_t value) {
    std::lock_guard<std::mutex> guard(lock);
    // The value holds until ScriptReset clears the script.
    script.returns[command & 31] = value;
    script.scripted[command & 31] = true;
}

RECORDING_EXPORT void ScriptPoints(int32_t integers, bool noList) {
    std::lock_guard<std::mutex> guard(lock);
    script.listIntegers = integers;
    script.listNull = noList;
}

RECORDING_EXPORT void ScriptDevices(int32_t count) {
    std::lock_guard<std::mutex> guard(lock);
    script.devices = count;
}

RECORDING_EXPORT void ScriptSnapshot(int32_t width, int32_t height, bool none) {
    std::lock_guard<std::mutex> guard(lock);
    script.snapWidth = width;
    script.snapHeight = height;
    script.snapNull = none;
}

RECORDING_EXPORT void ScriptFault(int32_t command) {
    std::lock_guard<std::mutex> guard(lock);
    script.faultCommand = command;
}

RECORDING_EXPORT int32_t FWGnostaFunction(int32_t command, void* p[10], int64_t v[10], void* r[10]) {
    std::unique_lock<std::mutex> guard(lock);
    // Recording comes first, so even a faulting command appears in the record.
    Record(command, p, v, r);
    if (command == script.faultCommand) {
        // The mutex is released before the faulting write, so a caught fault does not leave it
        // locked for the calls that follow.
        guard.unlock();
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    }
    int32_t answer = script.scripted[command & 31] ? script.returns[command & 31] : 1;
    switch (command) {
        case gnosta::kRecogAlloc:
        case gnosta::kCameraAlloc:
        case gnosta::kGestureAlloc:
            // Each allocation is 64 zeroed bytes for the extension's head, kept in the list so it
            // is freed at unload.
            r[0] = std::calloc(1, 64);
            objects.blocks.push_back(r[0]);
            break;
        case gnosta::kRecogPoints:
            if (!script.listNull) {
                // At least one integer is allocated, so a count of 0 or less never asks malloc for
                // 0 bytes. A count of 5 fills 0, -1, 20, -3, 40.
                auto* list = static_cast<int32_t*>(
                    std::malloc(sizeof(int32_t) * size_t(std::max(script.listIntegers, 1))));
                for (int32_t i = 0; i < script.listIntegers; ++i) list[i] = i % 2 == 0 ? i * 10 : -i;
                r[0] = list;
            }
            // The answer is the scripted count even when no list was made or the count is
            // negative.
            answer = script.listIntegers;
            break;
        case gnosta::kCameraDevices:
            // At most ten names fit the result slots, but the answer is the full count: 12 gives
            // ten names and answers 12.
            for (int32_t i = 0; i < script.devices && i < 10; ++i) r[i] = Copy("Device " + std::to_string(i));
            answer = script.devices;
            break;
        case gnosta::kCameraFrame: {
            // Pixel i of the frame is 0xFF000000 + i, so the test sees where each landed.
            auto* pixels = static_cast<uint32_t*>(p[1]);
            // v[0] / 4 pixels are filled, so 24 fills six. A null buffer gets none.
            for (int64_t i = 0; pixels != nullptr && i < v[0] / 4; ++i) pixels[i] = 0xFF000000u + uint32_t(i);
            break;
        }
        case gnosta::kSnapScreen:
            if (!script.snapNull) {
                auto* record = static_cast<GnostaSnapshot*>(std::calloc(1, sizeof(GnostaSnapshot)));
                record->width = script.snapWidth;
                record->height = script.snapHeight;
                // A 0 by 0 snapshot still gets a 4-byte pixel block, though no pixel is written
                // into it.
                const size_t count = size_t(script.snapWidth) * size_t(script.snapHeight);
                record->pixels = static_cast<uint32_t*>(std::malloc(std::max<size_t>(count, 1) * 4));
                for (size_t i = 0; i < count; ++i) record->pixels[i] = 0xFF000000u + uint32_t(i);
                r[0] = record;
            }
            break;
        default:
            break;
    }
    return answer;
}

}  // extern "C"
