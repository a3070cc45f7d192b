// Issue 18, faults 1 and 2: a writer whose output cannot take the data. Every write, the encoder's
// flush and the trailer are checked; a failure is reported by Status, the partial file is removed,
// and nothing overflows (the suite also runs under AddressSanitizer).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/io/FFmpegFileWriter.h"

namespace fs = std::filesystem;
using kelvane::io::FFmpegFileWriter;

namespace {

// Writes beyond `bytes` fail in this process (EFBIG, as a full disk fails with ENOSPC); the
// signal the kernel sends for it is ignored. Restored when the object goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

// Ten seconds of a stereo buzz (more than 60 kB in every container) in the blocks a render writes.
int64_t WriteTone(FFmpegFileWriter& writer) {
    std::vector<int16_t> block(4096 * 2);
    int64_t failures = 0;
    for (int b = 0; b < 108; ++b) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<int16_t>((i * 97 + b * 13) % 20000 - 10000);
        if (writer.Write(reinterpret_cast<const char*>(block.data()),
                         static_cast<int64_t>(block.size() * 2)) < 0) {
            ++failures;
        }
    }
    return failures;
}

class FailingDisk : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
    platform::testing::ScratchDir scratch{"failing-disk"};
};

TEST_P(FailingDisk, WritesThatFailAfterSomeBytesFailTheFileAndRemoveIt) {
    const std::string path = scratch.File(std::string("out.") + GetParam());
    for (const rlim_t limit : {rlim_t{300}, rlim_t{20000}, rlim_t{60000}}) {
        FFmpegFileWriter writer;
        int32_t opened = 0;
        {
            FileSizeLimit full(limit);
            ::testing::internal::CaptureStdout();
            opened = writer.Open(path.c_str(), 44100, 16, 2);
            if (opened == 0) {
                WriteTone(writer);
                writer.Close();
            }
            ::testing::internal::GetCapturedStdout();
        }
        if (opened == 0) {
            EXPECT_LT(writer.Status(), 0) << GetParam() << " limit " << limit;
        } else {
            EXPECT_LT(opened, 0);  // the header itself did not fit
        }
        EXPECT_FALSE(fs::exists(path)) << GetParam() << " limit " << limit;
    }
    // Without a limit the same file is written and kept.
    FFmpegFileWriter writer;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(writer.Open(path.c_str(), 44100, 16, 2), 0);
    EXPECT_EQ(WriteTone(writer), 0);
    writer.Close();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(writer.Status(), 0);
    EXPECT_TRUE(fs::exists(path));
}

TEST_P(FailingDisk, ADeviceThatIsAlwaysFullFailsAndIsLeftAlone) {
    // /dev/full under a name whose extension picks the container.
    const std::string link = scratch.File(std::string("full.") + GetParam());
    fs::create_symlink("/dev/full", link);
    FFmpegFileWriter writer;
    ::testing::internal::CaptureStdout();
    const int32_t opened = writer.Open(link.c_str(), 44100, 16, 2);
    if (opened == 0) {
        const int64_t failures = WriteTone(writer);
        writer.Close();
        EXPECT_LT(writer.Status(), 0);
        EXPECT_GE(failures, 0);
    }
    ::testing::internal::GetCapturedStdout();
    // Neither the link nor the device is removed.
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(EachContainer, FailingDisk,
                         ::testing::Values("mp3", "wav", "m4a", "ogg", "flac", "mka"));

}  // namespace
