/*
 * Tests that writeLog appends one "[time] [Tag][line: N] message" line per call to the path set by
 * SetLogPath, and only while EnableLog(true) is in effect. LogEntryCount counts written entries,
 * so a dropped entry shows as an unchanged count. The fixture points the log at a fresh scratch
 * file for each test and switches logging off afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/Log.h"

namespace vistrel {
namespace {

// A missing file gives an empty vector.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"log"};
    std::string dir = scratch.Path().string();
    std::string path = dir + "/log.txt";
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        SetLogPath(path);
        EnableLog(true);
    }
    void TearDown() override {
        EnableLog(false);
        SetLogPath("none");
    }
};

// Group 3 is the tag, 4 the line number and 5 the message. "[ 123]\d" accepts the space-padded day
// of the month.
const std::regex kEntry(
    R"(\[(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d\d:\d\d:\d\d \d{4}\] \[([A-Za-z]+)\]\[line: (\d+)\] (.*))");

// Four entries make five lines: a message ending in a newline gets a second one, which leaves an
// empty line. A % inside a %s argument is copied as is, not read as a format.
TEST_F(LogTest, EntryFormWithArgumentsSubstitutedAndTheEmptyLineAfterANewline) {
    const int64_t before = LogEntryCount();
    writeLog("App", 42, "Start");
    writeLog("Encoder", 7, "opened %s with %d streams", "/tmp/a b.mp4", 2);
    writeLog("Store", 9, "ends with a newline\n");
    writeLog("Store", 10, "%s", "100% literal %d");
    EXPECT_EQ(LogEntryCount(), before + 4);

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kEntry)) << lines[0];
    EXPECT_EQ(m[3], "App");
    EXPECT_EQ(m[4], "42");
    EXPECT_EQ(m[5], "Start");
    ASSERT_TRUE(std::regex_match(lines[1], m, kEntry)) << lines[1];
    EXPECT_EQ(m[5], "opened /tmp/a b.mp4 with 2 streams");
    ASSERT_TRUE(std::regex_match(lines[2], m, kEntry)) << lines[2];
    EXPECT_EQ(m[5], "ends with a newline");
    EXPECT_EQ(lines[3], "");
    ASSERT_TRUE(std::regex_match(lines[4], m, kEntry)) << lines[4];
    EXPECT_EQ(m[5], "100% literal %d");
}

// UTC fixes the result for the given seconds. The text is always 24 characters, with the day
// padded by a space.
TEST_F(LogTest, TimeTextIsTheCLibraryForm) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(LogTimeText(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(LogTimeText(1797120000), "Sun Dec 13 00:00:00 2026");
    EXPECT_EQ(LogTimeText(1797120000 - 1), "Sat Dec 12 23:59:59 2026");
    EXPECT_EQ(LogTimeText(0).size(), 24u);
    unsetenv("TZ");
    tzset();
}

// Four threads each write 1000 entries. Every line must parse as a whole entry, so no two entries
// interleave, and each thread's entries must stay in the order written.
TEST_F(LogTest, EntriesFromFourThreadsStayWhole) {
    constexpr int kThreads = 4, kEntries = 1000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                writeLog("AudioMixer", t, "thread %d entry %d %s", t, i, "padding-padding-padding-padding");
        });
    }
    for (auto& w : writers) w.join();
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEntries));
    std::vector<int> next(kThreads, 0);
    const std::regex body(R"(thread (\d) entry (\d+) padding-padding-padding-padding)");
    for (const std::string& line : lines) {
        std::smatch m, b;
        ASSERT_TRUE(std::regex_match(line, m, kEntry)) << line;
        const std::string message = m[5];
        ASSERT_TRUE(std::regex_match(message, b, body)) << line;
        const int t = std::stoi(b[1]);
        ASSERT_EQ(std::stoi(m[4]), t);
        ASSERT_EQ(std::stoi(b[2]), next[t]++) << "entries of one thread keep their order";
    }
}

// When the file cannot be opened, the entry is not counted. Setting a good path afterwards lets
// logging resume, with only "kept" written.
TEST_F(LogTest, AnUnopenableLogDropsThatEntryOnly) {
    std::ofstream(dir + "/file") << "x";
    SetLogPath(dir + "/file/log.txt");  // a file used as a folder: cannot be opened, even as root
    const int64_t before = LogEntryCount();
    writeLog("App", 1, "dropped");
    EXPECT_EQ(LogEntryCount(), before);
    SetLogPath(path);
    writeLog("App", 2, "kept");
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("kept"), std::string::npos);
}

// While logging is disabled, no file is created.
TEST_F(LogTest, ADisabledLogCreatesNothing) {
    EnableLog(false);
    writeLog("App", 1, "nothing");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(LogEnabled());
}

}  // namespace
}  // namespace vistrel
