/*
 * Works out a readable reason why a render failed or should not start. It checks, in order: that
 * the input can be read, that libavformat opens it and finds an audio stream of 1 to 8 channels,
 * the output path and its folder, the free space there, and, for effects that write sound files,
 * the temporary folder. The first problem found is returned. InputProblem and OutputProblem return
 * an empty string when they find nothing, while FailureReason always returns text, ending with a
 * general one.
 */
#include "tonmorph/cli/Diagnosis.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tonmorph/cli/Arguments.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxChannels = 8;  // what the library renders

// "out.wav" has no parent, so its folder is "."; "/data/out.wav" gives "/data".
std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The effects that play an embedded sound, which the library writes into its temporary folder:
// Balrog, Cave, BroadRoom, UnderWater, Hall, Muffler, Radio and OldRadio.
bool UsesSoundFiles(int effect) {
    switch (effect) {
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 19:
        case 21:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string InputProblem(const std::string& input) {
    std::string why;
    if (!IsReadableFile(input, &why)) return "cannot read '" + input + "': " + why;
    struct stat info {};
    // Only regular files are probed by the decoder; a readable pipe or device gives no problem
    // here.
    if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    AVFormatContext* format = nullptr;
    int r = avformat_open_input(&format, input.c_str(), nullptr, nullptr);
    if (r < 0)
        return "'" + input + "' is not a sound or video file that can be decoded (" + ErrorText(r) + ")";
    r = avformat_find_stream_info(format, nullptr);
    std::string problem;
    if (r < 0) {
        problem = "'" + input + "' cannot be decoded (" + ErrorText(r) + ")";
    } else {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0) {
            problem = "'" + input + "' has no sound (no audio stream)";
        } else {
            const int channels = format->streams[index]->codecpar->ch_layout.nb_channels;
            if (channels > kMaxChannels) {
                problem = "'" + input + "' has " + std::to_string(channels) + " channels; at most " +
                          std::to_string(kMaxChannels) + " can be rendered";
            } else if (channels <= 0) {
                problem = "'" + input + "' has a sound stream without channels";
            }
        }
    }
    // Every path after a successful open reaches this close, which is why problems are stored
    // rather than returned early.
    avformat_close_input(&format);
    return problem;
}

int64_t ContainerDurationMs(const std::string& input) {
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, input.c_str(), nullptr, nullptr) < 0) return -1;
    int64_t ms = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration != AV_NOPTS_VALUE &&
        format->duration > 0) {
        // The container duration is in AV_TIME_BASE units, which are microseconds, so 90,500,000
        // becomes 90500 ms; an unknown or zero duration stays -1.
        ms = format->duration / 1000;
    }
    avformat_close_input(&format);
    return ms;
}

std::string OutputProblem(const std::string& input, const std::string& output) {
    struct stat in {
    }, out{};
    // Device and inode are compared so that a different spelling or a hard link of the input is
    // caught as well.
    if (::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
        return "the output '" + output + "' is the input itself";
    }
    if (::stat(output.c_str(), &out) == 0 && S_ISDIR(out.st_mode))
        return "the output '" + output + "' is a folder";
    const std::string folder = FolderOf(output);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        // errno still holds the error of the failed stat here.
        return "cannot write '" + output + "': the folder '" + folder + "' " +
               (errno == ENOENT ? std::string("does not exist") : std::string(std::strerror(errno)));
    }
    if (!S_ISDIR(dir.st_mode)) return "cannot write '" + output + "': '" + folder + "' is not a folder";
    if (::access(folder.c_str(), W_OK) != 0) {
        return "cannot write into the folder '" + folder + "': " + std::strerror(errno);
    }
    return "";
}

std::string FailureReason(const std::string& input, const std::string& output, int effect,
                          const std::string& tempDir) {
    if (std::string p = InputProblem(input); !p.empty()) return p;
    if (std::string p = OutputProblem(input, output); !p.empty()) return p;
    struct statvfs disk {};
    const std::string folder = FolderOf(output);
    // f_bavail counts the blocks free to unprivileged users, and less than 256 KiB counts as full:
    // 100 blocks of 4096 bytes (409600 bytes) pass, while 50 blocks (204800 bytes) do not.
    if (::statvfs(folder.c_str(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < 256 * 1024) {
        return "the disk holding '" + folder + "' is full: '" + output + "' could not be written";
    }
    if (UsesSoundFiles(effect)) {
        const char* tmp = std::getenv("TMPDIR");
        // An explicit tempDir wins, then a non-empty TMPDIR, then /tmp.
        const std::string temp = !tempDir.empty() ? tempDir : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
        struct stat t {};
        // Creating files in the folder needs both write and search (execute) permission.
        if (::stat(temp.c_str(), &t) != 0 || !S_ISDIR(t.st_mode) ||
            ::access(temp.c_str(), W_OK | X_OK) != 0) {
            return "the effect's sound files cannot be written into the temporary folder '" + temp + "'";
        }
    }
    // Reached only when every check has passed, so no cause can be named.
    return "'" + output + "' could not be written completely (the disk may be full or failing)";
}

}  // namespace cli
