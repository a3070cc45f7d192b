// The sound panel is started through PATH, in a session of its own, and collected when it ends.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/desktop/SoundPanel.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/ScratchDir.h"

namespace platform::desktop {
namespace {

using platform::testing::Eventually;

// PATH set to one folder while the object lives.
class ScopedPath {
  public:
    explicit ScopedPath(const std::string& path) {
        if (const char* old = std::getenv("PATH")) saved_ = old;
        setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() {
        if (saved_)
            setenv("PATH", saved_->c_str(), 1);
        else
            unsetenv("PATH");
    }

  private:
    std::optional<std::string> saved_;
};

TEST(SoundPanelTest, StartsTheProgramInItsOwnSessionAndLeavesNoZombie) {
    platform::testing::ScratchDir dir("panel");
    const std::string marker = dir.File("marker");
    const std::string program = dir.File("pavucontrol");
    {
        // Writes its pid and its session id (field 6 of /proc/PID/stat), then ends.
        std::ofstream script(program);
        script << "#!/bin/sh\necho $$ $(cut -d' ' -f6 /proc/$$/stat) > '" << marker << ".part'\nmv '"
               << marker << ".part' '" << marker << "'\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    int pid = -1;
    {
        ScopedPath path(dir.Path().string() + ":/usr/bin:/bin");
        pid = OpenSoundPanel();
    }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Eventually([&] { return std::ifstream(marker).good(); }));
    int writtenPid = 0, session = 0;
    std::ifstream(marker) >> writtenPid >> session;
    EXPECT_EQ(writtenPid, pid);
    EXPECT_EQ(session, pid);  // a session leader: detached from ours
    // Collected by the launcher: it is no longer our child to wait for (WNOWAIT: the test reaps nothing).
    EXPECT_TRUE(Eventually([&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
               errno == ECHILD;
    }));
}

TEST(SoundPanelTest, AMissingProgramIsReportedAndNothingElseHappens) {
    platform::testing::ScratchDir dir("panel");
    ScopedPath path(dir.Path().string());
    EXPECT_EQ(OpenSoundPanel(), -1);
}

}  // namespace
}  // namespace platform::desktop
