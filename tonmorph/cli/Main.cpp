// tonmorph: renders voice-transformed copies of audio and video files.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/cli/Arguments.h"
#include "tonmorph/cli/CommandLine.h"
#include "tonmorph/cli/EffectCatalog.h"
#include "tonmorph/cli/RenderJob.h"
#include "tonmorph/cli/SharedOptions.h"
#include "tonmorph/cli/VoiceSample.h"

namespace fs = std::filesystem;
using namespace cli;

namespace {

// The top-level command has no options and no operands of its own; it only carries the usage text
// that Refuse and --help print.
const Command kTool{
    "tonmorph",
    "usage: tonmorph <command> [options]\n"
    "\n"
    "commands:\n"
    "  render INPUT... (-o OUTPUT | -d OUTDIR) [options]   render files through a voice effect\n"
    "  effects                                            list the effects and their settings\n"
    "  demo [OUTDIR]                                      render the built-in voice through every "
    "effect\n"
    "  play INPUT [options]                               preview a file through an effect on the "
    "sound card\n"
    "\n"
    "Run 'tonmorph <command> --help' for the options of a command.\n",
    "",
    {},
    {}};

// Creates the folder with its parents; empty when it is a folder afterwards, else the reason
// (every file-system call here reports through an error code: none may throw).
std::string MakeFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code statError;
    // Success is judged by whether a folder exists afterwards, not by the creation call's error,
    // so a folder that already existed counts as success.
    const bool isFolder = fs::is_directory(folder, statError);
    if (isFolder) return "";
    // The creation error is reported first, then the stat error; when neither call reported one,
    // the last message is returned.
    if (ec) return ec.message();
    if (statError) return statError.message();
    return "something else of that name is there";
}

// What the tool accepts beyond the effects' own settings (`tonmorph effects` prints these too).
constexpr double kMinEqDb = -40.0;
// The --eq and --volume checks and the closing line of ListEffects all read these bounds, so
// changing one changes the enforced and the printed limit together.
constexpr double kMaxEqDb = 40.0;
constexpr double kMaxVolume = 10.0;

std::string Shown(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A setting's range as `tonmorph effects` prints it: "LOW..HIGH" or "> 0".
bool WithinRange(const std::string& range, double v) {
    // For example, "> 0" accepts only v > 0, and "0.05..1" splits at index 4 into a low of 0.05
    // and a high of 1, both inclusive.
    if (range.rfind("> ", 0) == 0) return v > std::atof(range.c_str() + 2);
    // The search starts at index 1, so the low bound always keeps at least one character.
    const size_t dots = range.find("..", 1);
    // A range text without ".." accepts every value.
    if (dots == std::string::npos) return true;
    const double low = std::atof(range.substr(0, dots).c_str());
    const double high = std::atof(range.substr(dots + 2).c_str());
    return v >= low && v <= high;
}

// FFmpeg's own lines only with -v (the tool says what failed in its own words).
void QuietenDecoders(bool verbose) {
    av_log_set_level(verbose ? AV_LOG_VERBOSE : AV_LOG_QUIET);
}

int ListEffects() {
    std::printf("%-3s %-12s %s\n", "#", "NAME",
                "SETTINGS (--params, in this order: meaning [range] default)");
    for (const EffectInfo& e : Effects()) {
        std::printf("%-3d %-12s %s\n", e.number, e.name, e.description);
        for (size_t i = 0; i < e.settings.size(); ++i) {
            const EffectSetting& s = e.settings[i];
            // The index printed here is the position in --params that fills this setting.
            std::printf("%-16s %zu: %s [%s] %s\n", "", i, s.meaning, s.range.c_str(), s.byDefault.c_str());
        }
    }
    std::printf("\n--eq gains (dB) [%g..%g] 0; --volume [0..%g] 1. Values outside a range are refused.\n",
                kMinEqDb, kMaxEqDb, kMaxVolume);
    return kAllDone;
}

int RenderCommand(const std::vector<std::string>& args) {
    std::vector<std::string> inputs;
    std::string output, outdir;
    RenderJob base;
    RenderOptions options;
    bool verbose = false;
    std::string paramsText;
    // Builds an option handler that stores the value as given and never refuses it.
    const auto text = [](std::string* out) {
        return [out](const std::string&, const std::string& value) {
            *out = value;
            return std::string();
        };
    };
    const Command render{
        "tonmorph",
        "usage: tonmorph render INPUT... (-o OUTPUT | -d OUTDIR) [options]\n"
        "\n"
        "Renders the sound of each INPUT (any audio or video file) at 44100 Hz stereo. The output's\n"
        "extension chooses its format (mp3, wav, m4a, ogg, flac...).\n"
        "\n",
        "\n"
        "Exit status: 0 when every file was rendered, 1 when any failed, 2 for bad usage,\n"
        "130 when interrupted (Ctrl-C cancels everything and removes unfinished files).\n",
        {
            {"-o", "--output", "FILE", "the output file (one INPUT only)", "a file", text(&output)},
            {"-d", "--outdir", "DIR", "outputs named INPUT-EFFECT.mp3 in DIR (created when missing)",
             "a folder", text(&outdir)},
            EffectOption(&base.effect),
            ParamsOption(&base.params, &paramsText),
            RangeOption(&base.ranges),
            {nullptr, "--eq", "G1,...,G10",
             "gains in dB of the ten equaliser bands (30 Hz ... 16 kHz), -40..40", nullptr,
             [&base](const std::string&, const std::string& value) {
                 std::vector<double> gains;
                 // Exactly ten gains are required, one per band; nine or eleven are refused.
                 if (!ParseList(value, &gains) || gains.size() != 10) {
                     return "bad --eq '" + value + "': expected ten gains in dB";
                 }
                 for (size_t g = 0; g < gains.size(); ++g) {
                     if (gains[g] < kMinEqDb || gains[g] > kMaxEqDb) {
                         return "bad --eq: band " + std::to_string(g + 1) + " gain " + Shown(gains[g]) +
                                " dB is outside " + Shown(kMinEqDb) + ".." + Shown(kMaxEqDb);
                     }
                 }
                 // The equaliser is set only once all ten gains are within bounds, and a later
                 // --eq replaces an earlier one.
                 base.equalizer.emplace();
                 std::copy(gains.begin(), gains.end(), base.equalizer->begin());
                 return std::string();
             }},
            {nullptr, "--volume", "V", "linear output gain, 0..10 (default 1)", nullptr,
             [&base](const std::string&, const std::string& value) {
                 // ParseNumber writes straight into base.volume; when the value is refused, the
                 // command stops before that value is used.
                 if (!ParseNumber(value, &base.volume) || base.volume < 0 || base.volume > kMaxVolume) {
                     return "bad --volume '" + value + "': expected a gain within 0.." + Shown(kMaxVolume);
                 }
                 return std::string();
             }},
            JobsOption(&options.jobs),
            {nullptr, "--temp", "DIR", "folder for the effects' temporary sound files", "a folder",
             text(&options.tempDir)},
            QuietOption(&options.quiet),
            FlagOption("-v", "--verbose", "show the decoder's and encoder's messages", &verbose),
        },
        [&inputs](const std::string& operand) {
            inputs.push_back(operand);
            return std::string();
        }};
    if (const std::optional<int> over = Parse(render, args)) return *over;
    if (inputs.empty()) return Refuse(render, "no input file");
    if (!base.params.empty()) {
        // Effect 0 means no effect, and a number that FindEffect does not know also gives null, so
        // in both cases --params is refused.
        const EffectInfo* chosen = base.effect != 0 ? FindEffect(std::to_string(base.effect)) : nullptr;
        if (chosen == nullptr) return Refuse(render, "--params '" + paramsText + "' needs an --effect");
        // Fewer values than settings are allowed, and they fill the settings from index 0. An
        // effect with two settings refuses "--params 1,2,3".
        if (base.params.size() > chosen->settings.size()) {
            return Refuse(render, "--params '" + paramsText + "': " + chosen->name + " has " +
                                      std::to_string(chosen->settings.size()) + " setting(s)");
        }
        for (size_t k = 0; k < base.params.size(); ++k) {
            const EffectSetting& setting = chosen->settings[k];
            if (!WithinRange(setting.range, base.params[k])) {
                return Refuse(render, "--params: " + Shown(base.params[k]) + " for " + chosen->name + "'s " +
                                          setting.meaning + " (setting " + std::to_string(k) +
                                          ") is outside its range [" + setting.range + "]");
            }
        }
    }
    // Exactly one of -o and -d must be given: having neither and having both are refused alike.
    if (output.empty() == outdir.empty()) return Refuse(render, "give either -o OUTPUT or -d OUTDIR");
    if (!output.empty() && inputs.size() > 1) return Refuse(render, "-o takes one input; use -d for several");

    const EffectInfo* effect = base.effect != 0 ? FindEffect(std::to_string(base.effect)) : nullptr;
    std::vector<RenderJob> jobs;
    for (const std::string& in : inputs) {
        RenderJob job = base;
        job.input = in;
        // For example, "talks/a.wav" with -d out and effect Robot1 gives "out/a-Robot1.mp3", and
        // with no effect "out/a-plain.mp3". The stem drops both the folder and the extension, so
        // "x/a.wav" and "y/a.flac" collide, which the next check catches.
        job.output = !output.empty() ? output
                                     : (fs::path(outdir) / (fs::path(in).stem().string() + "-" +
                                                            (effect ? effect->name : "plain") + ".mp3"))
                                           .string();
        jobs.push_back(std::move(job));
    }
    // Two jobs writing one file would spoil each other's output.
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (size_t k = 0; k < i; ++k) {
            // Output paths are compared as text; the first clash found refuses the whole command
            // before anything is rendered.
            if (jobs[k].output == jobs[i].output) {
                return Refuse(render, "'" + jobs[k].input + "' and '" + jobs[i].input +
                                          "' would both be written to '" + jobs[i].output + "'");
            }
        }
    }
    // The folder is created only after every check has passed, so a refused command line leaves no
    // new folder behind.
    if (!outdir.empty()) {
        if (const std::string why = MakeFolder(outdir); !why.empty()) {
            return Refuse(render, "cannot create the folder '" + outdir + "': " + why);
        }
    }
    QuietenDecoders(verbose);
    return RunRenderJobs(jobs, options);
}

int DemoCommand(const std::vector<std::string>& args) {
    std::string outdir = "tonmorph-demo";
    bool outdirGiven = false;
    RenderOptions options;
    // Four jobs are the default here; JobsOption overrides it when the user gives -j.
    options.jobs = 4;
    const Command demo{"tonmorph",
                       "usage: tonmorph demo [OUTDIR] [-j N]\n"
                       "\n"
                       "Renders a few seconds of built-in speech through each of the 23 effects into OUTDIR\n"
                       "(default ./tonmorph-demo), four at a time, and prints where the files are.\n",
                       "",
                       {JobsOption(&options.jobs), QuietOption(&options.quiet)},
                       [&](const std::string& operand) {
                           // A second OUTDIR operand is refused, naming both.
                           if (outdirGiven)
                               return "one OUTDIR only, not '" + outdir + "' and '" + operand + "'";
                           outdir = operand;
                           outdirGiven = true;
                           return std::string();
                       },
                       LoneDash::kUnknownOption};
    if (const std::optional<int> over = Parse(demo, args)) return *over;
    std::error_code ec;
    // The output folder is made first, because the original sample is written into it before any
    // job starts.
    if (const std::string why = MakeFolder(outdir); !why.empty()) {
        return Refuse(demo, "cannot create the folder '" + outdir + "': " + why);
    }
    QuietenDecoders(false);

    // The library keys jobs by input path, so each effect reads its own copy of the sample.
    const fs::path temp = fs::temp_directory_path(ec);
    // When no temporary directory is known, /tmp is used. mkdtemp replaces the XXXXXX in work's
    // own buffer, so afterwards work holds the name of the folder it created.
    std::string work = ((ec ? fs::path("/tmp") : temp) / "tonmorph-demo-XXXXXX").string();
    if (mkdtemp(work.data()) == nullptr) {
        std::fprintf(stderr, "tonmorph: cannot create a temporary folder '%s': %s\n", work.c_str(),
                     std::strerror(errno));
        return kSomeFailed;
    }
    size_t size = 0;
    const unsigned char* voice = VoiceSample(&size);
    const std::string original = (fs::path(outdir) / "00-original.wav").string();
    {
        std::ofstream file(original, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(voice), static_cast<std::streamsize>(size));
        if (!file.flush()) {
            std::fprintf(stderr, "tonmorph: cannot write '%s'\n", original.c_str());
            fs::remove_all(work, ec);
            return kSomeFailed;
        }
    }
    std::vector<RenderJob> jobs;
    for (const EffectInfo& e : Effects()) {
        char name[64];
        // For example, effect 7 named Child gives "07-Child"; the zero padding makes the files
        // sort by effect number.
        std::snprintf(name, sizeof name, "%02d-%s", e.number, e.name);
        RenderJob job;
        job.input = (fs::path(work) / (std::string(name) + ".wav")).string();
        // If any copy fails, the temporary folder is removed and no job is rendered.
        if (!fs::copy_file(original, job.input, fs::copy_options::overwrite_existing, ec)) {
            std::fprintf(stderr, "tonmorph: cannot copy the voice sample into '%s': %s\n", work.c_str(),
                         ec.message().c_str());
            fs::remove_all(work, ec);
            return kSomeFailed;
        }
        // Each output sits in outdir under the same numbered name as its input copy.
        job.output = (fs::path(outdir) / (std::string(name) + ".mp3")).string();
        job.effect = e.number;
        jobs.push_back(std::move(job));
    }
    const auto started = std::chrono::steady_clock::now();
    const int rc = RunRenderJobs(jobs, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The temporary copies are removed once every job has ended, whatever the outcome; errors here
    // are ignored.
    fs::remove_all(work, ec);
    // The summary is printed even when some jobs failed or were interrupted, and the render's exit
    // code is still returned.
    std::printf("\nThe voice sample is %s; the 23 effects are in %s (rendered in %.1f s).\n",
                fs::absolute(original, ec).string().c_str(), fs::absolute(outdir, ec).string().c_str(),
                seconds);
    return rc;
}

// Live preview is a program of its own beside this one (it needs the engine, not the render interface).
int PlayCommand(const std::vector<std::string>& args) {
    std::error_code ec;
    // The player is looked for beside the tool's own executable. When that link cannot be read,
    // the bare name is used, which execv resolves against the current folder because it does not
    // search PATH.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string player =
        (ec ? fs::path("tonmorph-play") : self.parent_path() / "tonmorph-play").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(player.c_str()));
    // The arguments after "play" are passed on unchanged, and argv[0] becomes the player's path.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // On success execv replaces this process, so the player's exit code becomes the tool's; it
    // returns only on failure.
    execv(player.c_str(), argv.data());
    std::fprintf(stderr, "tonmorph: cannot run '%s': %s\n", player.c_str(), std::strerror(errno));
    return kSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name is dropped, so args holds only what the user typed.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Refuse(kTool, "no command");
    const std::string command = args.front();
    // The command word is removed, so each command parses only its own options and operands.
    args.erase(args.begin());
    // If Parse yields no exit code for the help request, the tool still exits with kAllDone.
    if (command == "-h" || command == "--help") return Parse(kTool, {command}).value_or(kAllDone);
    if (command == "render") return RenderCommand(args);
    if (command == "effects") {
        // The effects command takes no options and refuses any operand.
        const Command effects{
            "tonmorph",
            "usage: tonmorph effects\n\nLists the 23 effects with the settings --params sets.\n",
            "",
            {},
            [](const std::string& operand) { return "unexpected argument '" + operand + "'"; }};
        if (const std::optional<int> over = Parse(effects, args)) return *over;
        return ListEffects();
    }
    if (command == "demo") return DemoCommand(args);
    if (command == "play") return PlayCommand(args);
    // Any other first word, including an option other than -h or --help, is refused as an unknown
    // command.
    return Refuse(kTool, "unknown command '" + command + "'");
}
