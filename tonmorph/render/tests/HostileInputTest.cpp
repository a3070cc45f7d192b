// Issue 18: the render service under failing outputs, blocking inputs, reuse after long jobs and
// calls from its own callbacks. No crash, no hang, no failure reported as success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/render/RenderList.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/ScratchDir.h"

using namespace kelvane::render;
using kelvane::testkit::ProbeMedia;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;
using kelvane::testkit::ScratchDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HostileInput : public ::testing::Test {
protected:
    static inline ScratchDir* scratch = nullptr;
    static inline std::string tone;  // four seconds, stereo

    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_QUIET);
        scratch = new ScratchDir("hostile");
        tone = scratch->File("tone.wav");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=330:duration=4 -ac 2 " + Quoted(tone));
    }
    static void TearDownTestSuite() { delete scratch; }

    std::string Copy(const std::string& name) {
        const std::string path = scratch->File(name);
        fs::copy_file(tone, path, fs::copy_options::overwrite_existing);
        return path;
    }

    RenderList list;
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> end;
    int ends = 0;

    void SetUp() override {
        list.SubscribeEnd([this](RenderMessage* msg) {
            std::lock_guard<std::mutex> g(m);
            end.assign(msg->status, msg->status + msg->count);
            ++ends;
            cv.notify_all();
        });
    }
    void TearDown() override { list.Dispose(); }

    bool WaitForEnds(int count, std::chrono::seconds limit = 120s) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, limit, [&] { return ends >= count; });
    }
    void Add(const std::string& in, const std::string& out) {
        ASSERT_EQ(list.AddRequest(in, out, 0, nullptr, 0, nullptr, 0, nullptr, 1.0), 0);
    }
};

// Faults 1 and 2: an output that cannot take the data fails its job (-1); the others finish.
TEST_F(HostileInput, AnOutputThatCannotBeWrittenFailsOnlyItsJob) {
    const std::string full = scratch->File("full.mp3");
    fs::create_symlink("/dev/full", full);
    const std::string fullWav = scratch->File("full.wav");
    fs::create_symlink("/dev/full", fullWav);
    Add(Copy("a.wav"), full);
    Add(Copy("b.wav"), scratch->File("b.mp3"));
    Add(Copy("c.wav"), fullWav);
    ::testing::internal::CaptureStdout();
    list.StartWorker();
    ASSERT_TRUE(WaitForEnds(1));
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(end, (std::vector<float>{-1.0f, 1.0f, -1.0f}));
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_symlink(full));  // never removed: it is no file the job created
    EXPECT_GT(ProbeMedia(scratch->File("b.mp3")).durationSeconds, 3.9);
}

}  // namespace
