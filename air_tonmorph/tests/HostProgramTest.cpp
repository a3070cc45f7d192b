// The host program: extension file and library folder in, a rendered file and its events out.
#include <sys/wait.h>

#include <filesystem>

#include "air_tonmorph/tests/ExtensionTestKit.h"

namespace airtest {
namespace {

// The host renders with an effect that needs an embedded sound (the cave, number 13).
TEST(HostProgramTest, RendersAFileAndPrintsItsEvents) {
    platform::testing::ScratchDir scratch("air-tonmorph-host");
    const std::string in = scratch.File("in.wav"), out = scratch.File("out.mp3"), temp = scratch.File("temp");
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=330:duration=1 " + Quoted(in));
    // The host unloads the extension and with it FFmpeg's dependency closure, whose load-time
    // blocks a leak check would then report as leaks of unknown modules: none is run on it.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string command =
        "ASAN_OPTIONS=" +
        Quoted(std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":detect_leaks=0") + " " +
        Quoted(AIR_TONMORPH_HOST) + " " + Quoted(AIR_TONMORPH_LIBRARY) + " " + Quoted(TONMORPH_LIBRARY_DIR) +
        " " + Quoted(in) + " " + Quoted(out) + " " + Quoted(temp) + " 13";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "initialize: 0");
    EXPECT_EQ(lines[1], "setTempPath: 0");
    EXPECT_EQ(lines[2], "render: 0");
    for (size_t i = 3; i + 2 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("renderListProgress {\"status\": [", 0), 0u) << lines[i];
    }
    EXPECT_EQ(lines[lines.size() - 2], "renderListEnd {\"status\": [1]}");
    EXPECT_EQ(lines.back(), "disposeTemps: 0");
    EXPECT_NEAR(Seconds(out), 1.0, 0.15);
    // What the cave extracted into the temporary folder is removed again.
    EXPECT_TRUE(std::filesystem::is_directory(temp));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace
}  // namespace airtest
