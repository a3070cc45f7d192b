#pragma once

// The extension as the host sees it: loaded by file name through the runtime stand-in, one
// context, calls by name, status events; plus fixture sounds and readers of rendered files.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/testing/ScratchDir.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace airtest {

using namespace fre::host;
using namespace std::chrono_literals;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;

inline FREObject Paths(const std::vector<std::string>& paths) {
    std::vector<FREObject> elements;
    for (const std::string& path : paths) elements.push_back(NewString(path));
    return NewArray(elements);
}

inline FREObject Ints(const std::vector<int32_t>& values) {
    std::vector<FREObject> elements;
    for (int32_t value : values) elements.push_back(NewInt(value));
    return NewArray(elements);
}

inline FREObject Doubles(const std::vector<double>& values) {
    std::vector<FREObject> elements;
    for (double value : values) elements.push_back(NewDouble(value));
    return NewArray(elements);
}

// The values of an event text {"status": [v,...]}; nullopt when the text has another shape.
inline std::optional<std::vector<float>> StatusValues(const std::string& level) {
    static const std::regex shape(R"(\{"status": \[((-?[0-9.e+-]+)(,-?[0-9.e+-]+)*)?\]\})");
    std::smatch match;
    if (!std::regex_match(level, match, shape)) return std::nullopt;
    std::vector<float> values;
    const std::string list = match[1].str();
    const char* at = list.data();
    const char* end = list.data() + list.size();
    while (at < end) {
        float value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc()) return std::nullopt;
        values.push_back(value);
        at = next < end && *next == ',' ? next + 1 : next;
    }
    return values;
}

// The first line of a command's standard output.
inline std::string FirstLine(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char text[256] = {};
    const bool got = fgets(text, sizeof text, pipe) != nullptr;
    pclose(pipe);
    return got ? text : "";
}

inline double Seconds(const std::string& path) {
    const std::string text =
        FirstLine("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(path));
    return text.empty() ? -1.0 : std::atof(text.c_str());
}

// The largest sample magnitude of the file, mixed to one channel, full scale 1. Unlike a mean
// level it ignores the silence a render may end with.
inline double Peak(const std::string& path) {
    FILE* pipe = popen(("ffmpeg -nostdin -v error -i " + Quoted(path) + " -f s16le -ac 1 -").c_str(), "r");
    if (pipe == nullptr) return -1.0;
    int peak = -1;
    int16_t block[4096];
    size_t got = 0;
    while ((got = fread(block, sizeof block[0], 4096, pipe)) > 0) {
        for (size_t i = 0; i < got; ++i) peak = std::max(peak, std::abs(static_cast<int>(block[i])));
    }
    pclose(pipe);
    return peak / 32768.0;
}

class ExtensionTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"air-tonmorph"};
    std::unique_ptr<Extension> extension;
    Context* context = nullptr;

    void SetUp() override { Open(); }
    void TearDown() override {
        extension.reset();
        ReleaseValues();
    }

    void Open() {
        std::string error;
        extension = Extension::Load(AIR_TONMORPH_LIBRARY, "TonmorphInitializer", "TonmorphFinalizer", &error);
        ASSERT_TRUE(extension) << error;
        context = extension->CreateContext();
        ASSERT_NE(context, nullptr);
    }

    // The int a function answers with; nullopt for no such function or another answer.
    std::optional<int32_t> Call(const std::string& name, const std::vector<FREObject>& args = {}) {
        const std::optional<FREObject> answer = context->Call(name, args);
        return answer ? AsInt(*answer) : std::nullopt;
    }

    std::optional<int32_t> Initialize() { return Call("initialize", {NewString(TONMORPH_LIBRARY_DIR)}); }

    // The events up to and including the end event; the end event is last unless none came.
    std::vector<StatusEvent> EventsUntilEnd() {
        std::vector<StatusEvent> events;
        while (std::optional<StatusEvent> event = context->WaitEvent(60s)) {
            events.push_back(*event);
            if (event->code == "renderListEnd") break;
        }
        return events;
    }

    // The end event's text, after checking that the events before it are progress events with
    // values in the documented shape.
    std::string EndStatus() {
        const std::vector<StatusEvent> events = EventsUntilEnd();
        if (events.empty() || events.back().code != "renderListEnd") {
            ADD_FAILURE() << "no end event";
            return {};
        }
        for (size_t i = 0; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].code, "renderListProgress");
            EXPECT_TRUE(StatusValues(events[i].level)) << events[i].level;
        }
        return events.back().level;
    }

    // A sine tone file of the given length (mono, 44100 Hz, amplitude 1/8).
    std::string Tone(const std::string& name, int seconds) {
        const std::string path = scratch.File(name);
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                   std::to_string(seconds) + " " + Quoted(path));
        return path;
    }
};

}  // namespace airtest
