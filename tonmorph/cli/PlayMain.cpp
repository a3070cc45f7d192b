// tonmorph-play: previews a file through a voice effect on the sound card, in real
// time. `tonmorph play` runs it; it uses the engine directly, since live playback
// is no part of the library's render interface.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/cli/Arguments.h"
#include "tonmorph/cli/EffectCatalog.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/PlayerNode.h"

using namespace kelvane::node;

namespace {

const char* kUsage =
    "usage: tonmorph play INPUT [--effect N|NAME] [--params V,V,...] [--range S-E]...\n"
    "\n"
    "Plays INPUT through the effect on the default sound output, in real time. Ctrl-C stops.\n"
    "The options mean what they mean for 'tonmorph render'.\n";

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) {
    stopRequested = 1;
}

int Fail(const std::string& complaint, int code = 2) {
    std::fprintf(stderr, "tonmorph play: %s\n", complaint.c_str());
    if (code == 2) std::fputs(kUsage, stderr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input;
    int32_t effectNumber = 0;
    std::vector<double> params;
    std::vector<int32_t> ranges;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string v = hasValue ? argv[i + 1] : "";
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-e" || a == "--effect") {
            if (!hasValue) return Fail(a + " needs an effect number or name");
            const cli::EffectInfo* e = cli::FindEffect(argv[++i]);
            if (e == nullptr) return Fail(cli::UnknownEffect(v));
            effectNumber = e->number;
        } else if (a == "-p" || a == "--params") {
            if (!hasValue || !cli::ParseList(argv[++i], &params))
                return Fail("bad " + a + " '" + v + "': expected numbers separated by commas");
        } else if (a == "-r" || a == "--range") {
            int32_t from = 0, to = 0;
            if (!hasValue || !cli::ParseRange(argv[++i], &from, &to))
                return Fail("bad " + a + " '" + v + "': expected START-END in ms, START <= END");
            ranges.push_back(from);
            ranges.push_back(to);
        } else if (!a.empty() && a[0] == '-') {
            return Fail("unknown option '" + a + "'");
        } else if (input.empty()) {
            input = a;
        } else {
            return Fail("one input at a time, not '" + input + "' and '" + a + "'");
        }
    }
    if (input.empty()) return Fail("no input file");
    av_log_set_level(AV_LOG_ERROR);

    AudioContext context;
    context.SetDestination(0, 44100, 2);
    auto* player = static_cast<PlayerNode*>(context.Destination());
    FileReaderNode source(&context);
    std::string why;
    if (!cli::IsReadableFile(input, &why)) return Fail("cannot read '" + input + "': " + why, 1);
    const int32_t opened = source.Open(input.c_str());
    if (opened < 0)
        return Fail("'" + input + "' could not be decoded (code " + std::to_string(opened) + ")", 1);
    // The whole file plays to its real end, not to its container's estimate of it.
    const int32_t rangeResult = ranges.empty()
                                    ? source.PlayWhole()
                                    : source.SetRanges(ranges.data(), static_cast<int32_t>(ranges.size()));
    if (rangeResult < 0) return Fail("'" + input + "' has no duration to play", 1);

    std::unique_ptr<effect::Effect> effect(effect::CreateEffect(effectNumber, &context));
    if (effect) {
        std::vector<float> values(params.begin(), params.end());
        if (!values.empty()) effect->SetParams(values.data(), static_cast<int32_t>(values.size()));
        context.Connect(&source, effect->Input());
        context.Connect(effect->Output(), player);
        effect->ArmSources();
    } else {
        context.Connect(&source, player);
    }
    if (context.Prepare() < 0) {
        if (effect) effect->Dispose();
        source.Dispose();
        return Fail("no sound output can be opened (is a sound server running?)", 1);
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    context.Start();
    std::fprintf(stderr, "playing %s%s%s; Ctrl-C stops\n", input.c_str(), effect ? " as " : "",
                 effect ? effect::EffectName(effectNumber) : "");
    // The material is over once the source has ended and the effect's tail has had a few seconds.
    auto endedAt = std::chrono::steady_clock::time_point{};
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool ended = context.WithLock([&] { return source.ended; });
        if (ended && endedAt == std::chrono::steady_clock::time_point{})
            endedAt = std::chrono::steady_clock::now();
        const auto tail = std::chrono::milliseconds(
            static_cast<int64_t>(1000 * (effect ? effect->LatencySeconds() : 0)) + 1500);
        if (ended && std::chrono::steady_clock::now() - endedAt > tail) break;
    }
    context.Stop();
    if (effect) effect->Dispose();
    source.Dispose();
    return stopRequested ? 130 : 0;
}
