#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/instance/InstanceLock.h"

namespace platform::instance {
namespace {

// Each test locks in a runtime folder of its own, so parallel runs never meet.
class InstanceLockTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        std::filesystem::create_directories(tmp != nullptr ? tmp : "/tmp");
        dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/instance-lock-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }
};

// Another process's view of the lock: flock is per open file, so a child shows what a second
// program would get.
int32_t AcquireInChild(const std::string& name) {
    const pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        std::string error;
        _exit(-lock.Acquire(name, &error));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? -WEXITSTATUS(status) : 99;
}

TEST_F(InstanceLockTest, OneHolderAtATimeUntilItGoes) {
    std::string error;
    {
        InstanceLock first;
        ASSERT_EQ(first.Acquire("Velmora_Test", &error), kLockTaken) << error;
        EXPECT_EQ(first.Path(), dir + "/Velmora_Test.lock");
        EXPECT_EQ(AcquireInChild("Velmora_Test"), kLockHeldElsewhere);
        EXPECT_EQ(AcquireInChild("Another_Name"), kLockTaken);
    }
    EXPECT_EQ(AcquireInChild("Velmora_Test"), kLockTaken) << "released with its holder";
}

TEST_F(InstanceLockTest, FallsBackToTmpAndReportsAnImpossibleFolder) {
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::PathFor("X"), "/tmp/X-" + std::to_string(getuid()) + ".lock");
    // A file used as a folder: impossible even for root.
    const std::string file = dir + "/plain-file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr) << file;
    std::fclose(f);
    setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
    InstanceLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire("Velmora_Test", &error), kLockUnavailable);
    EXPECT_NE(error.find(file), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::instance
