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
#include "tonmorph/cli/EffectCatalog.h"
#include "tonmorph/cli/RenderJob.h"
#include "tonmorph/cli/VoiceSample.h"

namespace fs = std::filesystem;
using namespace cli;

namespace {

const char* kUsage =
    "usage: tonmorph <command> [options]\n"
    "\n"
    "commands:\n"
    "  render INPUT... (-o OUTPUT | -d OUTDIR) [options]   render files through a voice effect\n"
    "  effects                                            list the effects and their settings\n"
    "  demo [OUTDIR]                                      render the built-in voice through every effect\n"
    "  play INPUT [options]                               preview a file through an effect on the sound "
    "card\n"
    "\n"
    "Run 'tonmorph <command> --help' for the options of a command.\n";

const char* kRenderUsage =
    "usage: tonmorph render INPUT... (-o OUTPUT | -d OUTDIR) [options]\n"
    "\n"
    "Renders the sound of each INPUT (any audio or video file) at 44100 Hz stereo. The output's\n"
    "extension chooses its format (mp3, wav, m4a, ogg, flac...).\n"
    "\n"
    "  -o, --output FILE     the output file (one INPUT only)\n"
    "  -d, --outdir DIR      outputs named INPUT-EFFECT.mp3 in DIR (created when missing)\n"
    "  -e, --effect N|NAME   the voice effect, by number or name (see 'tonmorph effects'); none by default\n"
    "  -p, --params V,V,...  the effect's settings, in the order 'tonmorph effects' lists them\n"
    "  -r, --range S-E       play only S..E milliseconds of the input; repeat for several ranges\n"
    "      --eq G1,...,G10   gains in dB of the ten equaliser bands (30 Hz ... 16 kHz), -40..40\n"
    "      --volume V        linear output gain, 0..10 (default 1)\n"
    "  -j, --jobs N          files rendered at once, 1..4 (default 2)\n"
    "      --temp DIR        folder for the effects' temporary sound files\n"
    "  -q, --quiet           no progress display\n"
    "  -v, --verbose         show the decoder's and encoder's messages\n"
    "\n"
    "Exit status: 0 when every file was rendered, 1 when any failed, 2 for bad usage,\n"
    "130 when interrupted (Ctrl-C cancels everything and removes unfinished files).\n";

const char* kDemoUsage =
    "usage: tonmorph demo [OUTDIR] [-j N]\n"
    "\n"
    "Renders a few seconds of built-in speech through each of the 23 effects into OUTDIR\n"
    "(default ./tonmorph-demo), four at a time, and prints where the files are.\n";

int Usage(const char* text, const std::string& complaint = "") {
    if (!complaint.empty()) std::fprintf(stderr, "tonmorph: %s\n\n", complaint.c_str());
    std::fputs(text, complaint.empty() ? stdout : stderr);
    return complaint.empty() ? kAllDone : kBadUsage;
}

bool IsHelp(const std::string& a) {
    return a == "-h" || a == "--help";
}

// Creates the folder with its parents; empty when it is a folder afterwards, else the reason
// (every file-system call here reports through an error code: none may throw).
std::string MakeFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code statError;
    const bool isFolder = fs::is_directory(folder, statError);
    if (isFolder) return "";
    if (ec) return ec.message();
    if (statError) return statError.message();
    return "something else of that name is there";
}

// What the tool accepts beyond the effects' own settings (`tonmorph effects` prints these too).
constexpr double kMinEqDb = -40.0;
constexpr double kMaxEqDb = 40.0;
constexpr double kMaxVolume = 10.0;

std::string Shown(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A setting's range as `tonmorph effects` prints it: "LOW..HIGH" or "> 0".
bool WithinRange(const std::string& range, double v) {
    if (range.rfind("> ", 0) == 0) return v > std::atof(range.c_str() + 2);
    const size_t dots = range.find("..", 1);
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
            std::printf("%-16s %zu: %s [%s] %s\n", "", i, s.meaning, s.range.c_str(), s.byDefault.c_str());
        }
    }
    std::printf("\n--eq gains (dB) [%g..%g] 0; --volume [0..%g] 1. Values outside a range are refused.\n",
                kMinEqDb, kMaxEqDb, kMaxVolume);
    return kAllDone;
}

int RenderCommand(const std::vector<std::string>& args) {
    std::vector<std::string> inputs;
    std::string output, outdir, effectText;
    RenderJob base;
    RenderOptions options;
    bool verbose = false;
    std::string paramsText;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (IsHelp(a)) return Usage(kRenderUsage);
        if (a == "-o" || a == "--output") {
            if (!value(&output)) return Usage(kRenderUsage, a + " needs a file");
        } else if (a == "-d" || a == "--outdir") {
            if (!value(&outdir)) return Usage(kRenderUsage, a + " needs a folder");
        } else if (a == "-e" || a == "--effect") {
            if (!value(&effectText)) return Usage(kRenderUsage, a + " needs an effect number or name");
            const EffectInfo* e = FindEffect(effectText);
            if (e == nullptr) {
                return Usage(kRenderUsage, UnknownEffect(effectText));
            }
            base.effect = e->number;
        } else if (a == "-p" || a == "--params") {
            if (!value(&v) || !ParseList(v, &base.params))
                return Usage(kRenderUsage, "bad " + a + " '" + v + "': expected numbers separated by commas");
            paramsText = v;
        } else if (a == "-r" || a == "--range") {
            int32_t from = 0, to = 0;
            if (!value(&v) || !ParseRange(v, &from, &to))
                return Usage(kRenderUsage,
                             "bad " + a + " '" + v + "': expected START-END in ms, START <= END");
            if (!base.ranges.empty() && from < base.ranges.back()) {
                return Usage(kRenderUsage, "bad " + a + " '" + v +
                                               "': ranges must come in order, each after the last (" +
                                               std::to_string(base.ranges[base.ranges.size() - 2]) + "-" +
                                               std::to_string(base.ranges.back()) + ")");
            }
            base.ranges.push_back(from);
            base.ranges.push_back(to);
        } else if (a == "--eq") {
            std::vector<double> gains;
            if (!value(&v) || !ParseList(v, &gains) || gains.size() != 10)
                return Usage(kRenderUsage, "bad --eq '" + v + "': expected ten gains in dB");
            for (size_t g = 0; g < gains.size(); ++g) {
                if (gains[g] < kMinEqDb || gains[g] > kMaxEqDb) {
                    return Usage(kRenderUsage, "bad --eq: band " + std::to_string(g + 1) + " gain " +
                                                   Shown(gains[g]) + " dB is outside " + Shown(kMinEqDb) +
                                                   ".." + Shown(kMaxEqDb));
                }
            }
            base.equalizer.emplace();
            std::copy(gains.begin(), gains.end(), base.equalizer->begin());
        } else if (a == "--volume") {
            if (!value(&v) || !ParseNumber(v, &base.volume) || base.volume < 0 || base.volume > kMaxVolume)
                return Usage(kRenderUsage,
                             "bad --volume '" + v + "': expected a gain within 0.." + Shown(kMaxVolume));
        } else if (a == "-j" || a == "--jobs") {
            double n = 0;
            if (!value(&v) || !ParseNumber(v, &n) || n < 1 || n > 4 || n != std::floor(n))
                return Usage(kRenderUsage, "bad " + a + " '" + v + "': expected 1, 2, 3 or 4");
            options.jobs = static_cast<int32_t>(n);
        } else if (a == "--temp") {
            if (!value(&options.tempDir)) return Usage(kRenderUsage, "--temp needs a folder");
        } else if (a == "-q" || a == "--quiet") {
            options.quiet = true;
        } else if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage(kRenderUsage, "unknown option '" + a + "'");
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty()) return Usage(kRenderUsage, "no input file");
    if (!base.params.empty()) {
        const EffectInfo* chosen = base.effect != 0 ? FindEffect(std::to_string(base.effect)) : nullptr;
        if (chosen == nullptr) return Usage(kRenderUsage, "--params '" + paramsText + "' needs an --effect");
        if (base.params.size() > chosen->settings.size()) {
            return Usage(kRenderUsage, "--params '" + paramsText + "': " + chosen->name + " has " +
                                           std::to_string(chosen->settings.size()) + " setting(s)");
        }
        for (size_t k = 0; k < base.params.size(); ++k) {
            const EffectSetting& setting = chosen->settings[k];
            if (!WithinRange(setting.range, base.params[k])) {
                return Usage(kRenderUsage, "--params: " + Shown(base.params[k]) + " for " + chosen->name +
                                               "'s " + setting.meaning + " (setting " + std::to_string(k) +
                                               ") is outside its range [" + setting.range + "]");
            }
        }
    }
    if (output.empty() == outdir.empty()) return Usage(kRenderUsage, "give either -o OUTPUT or -d OUTDIR");
    if (!output.empty() && inputs.size() > 1)
        return Usage(kRenderUsage, "-o takes one input; use -d for several");

    const EffectInfo* effect = base.effect != 0 ? FindEffect(std::to_string(base.effect)) : nullptr;
    std::vector<RenderJob> jobs;
    for (const std::string& in : inputs) {
        RenderJob job = base;
        job.input = in;
        job.output = !output.empty() ? output
                                     : (fs::path(outdir) / (fs::path(in).stem().string() + "-" +
                                                            (effect ? effect->name : "plain") + ".mp3"))
                                           .string();
        jobs.push_back(std::move(job));
    }
    // Two jobs writing one file would spoil each other's output.
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (size_t k = 0; k < i; ++k) {
            if (jobs[k].output == jobs[i].output) {
                return Usage(kRenderUsage, "'" + jobs[k].input + "' and '" + jobs[i].input +
                                               "' would both be written to '" + jobs[i].output + "'");
            }
        }
    }
    if (!outdir.empty()) {
        if (const std::string why = MakeFolder(outdir); !why.empty()) {
            return Usage(kRenderUsage, "cannot create the folder '" + outdir + "': " + why);
        }
    }
    QuietenDecoders(verbose);
    return RunRenderJobs(jobs, options);
}

int DemoCommand(const std::vector<std::string>& args) {
    std::string outdir = "tonmorph-demo";
    bool outdirGiven = false;
    RenderOptions options;
    options.jobs = 4;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        double n = 0;
        if (IsHelp(a)) return Usage(kDemoUsage);
        if (a == "-j" || a == "--jobs") {
            if (i + 1 >= args.size() || !ParseNumber(args[i + 1], &n) || n < 1 || n > 4 || n != std::floor(n))
                return Usage(kDemoUsage, "bad " + a + ": expected 1, 2, 3 or 4");
            options.jobs = static_cast<int32_t>(n);
            ++i;
        } else if (a == "-q" || a == "--quiet") {
            options.quiet = true;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(kDemoUsage, "unknown option '" + a + "'");
        } else if (outdirGiven) {
            return Usage(kDemoUsage, "one OUTDIR only, not '" + outdir + "' and '" + a + "'");
        } else {
            outdir = a;
            outdirGiven = true;
        }
    }
    std::error_code ec;
    if (const std::string why = MakeFolder(outdir); !why.empty()) {
        return Usage(kDemoUsage, "cannot create the folder '" + outdir + "': " + why);
    }
    QuietenDecoders(false);

    // The library keys jobs by input path, so each effect reads its own copy of the sample.
    const fs::path temp = fs::temp_directory_path(ec);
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
        std::snprintf(name, sizeof name, "%02d-%s", e.number, e.name);
        RenderJob job;
        job.input = (fs::path(work) / (std::string(name) + ".wav")).string();
        if (!fs::copy_file(original, job.input, fs::copy_options::overwrite_existing, ec)) {
            std::fprintf(stderr, "tonmorph: cannot copy the voice sample into '%s': %s\n", work.c_str(),
                         ec.message().c_str());
            fs::remove_all(work, ec);
            return kSomeFailed;
        }
        job.output = (fs::path(outdir) / (std::string(name) + ".mp3")).string();
        job.effect = e.number;
        jobs.push_back(std::move(job));
    }
    const auto started = std::chrono::steady_clock::now();
    const int rc = RunRenderJobs(jobs, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fs::remove_all(work, ec);
    std::printf("\nThe voice sample is %s; the 23 effects are in %s (rendered in %.1f s).\n",
                fs::absolute(original, ec).string().c_str(), fs::absolute(outdir, ec).string().c_str(),
                seconds);
    return rc;
}

// Live preview is a program of its own beside this one (it needs the engine, not the render interface).
int PlayCommand(const std::vector<std::string>& args) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string player =
        (ec ? fs::path("tonmorph-play") : self.parent_path() / "tonmorph-play").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(player.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(player.c_str(), argv.data());
    std::fprintf(stderr, "tonmorph: cannot run '%s': %s\n", player.c_str(), std::strerror(errno));
    return kSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage(kUsage, "no command");
    const std::string command = args.front();
    args.erase(args.begin());
    if (IsHelp(command)) return Usage(kUsage);
    if (command == "render") return RenderCommand(args);
    if (command == "effects") {
        static const char* kEffectsUsage =
            "usage: tonmorph effects\n\nLists the 23 effects with the settings --params sets.\n";
        if (!args.empty() && IsHelp(args.front())) return Usage(kEffectsUsage);
        if (!args.empty()) return Usage(kEffectsUsage, "unexpected argument '" + args.front() + "'");
        return ListEffects();
    }
    if (command == "demo") return DemoCommand(args);
    if (command == "play") return PlayCommand(args);
    return Usage(kUsage, "unknown command '" + command + "'");
}
