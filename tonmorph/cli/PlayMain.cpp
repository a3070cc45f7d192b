// tonmorph-play: previews a file through a voice effect on the sound card, in real
// time. `tonmorph play` runs it; it uses the engine directly, since live playback
// is no part of the library's render interface.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/cli/Arguments.h"
#include "tonmorph/cli/CommandLine.h"
#include "tonmorph/cli/SharedOptions.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/PlayerNode.h"

using namespace kelvane::node;

namespace {

// A complaint about the input or the sound output, after the command line was taken.
int Fail(const std::string& complaint) {
    std::fprintf(stderr, "tonmorph play: %s\n", complaint.c_str());
    return cli::kSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input;
    int32_t effectNumber = 0;
    std::vector<double> params;
    std::vector<int32_t> ranges;
    const cli::Command play{
        "tonmorph play",
        "usage: tonmorph play INPUT [--effect N|NAME] [--params V,V,...] [--range S-E]...\n"
        "\n"
        "Plays INPUT through the effect on the default sound output, in real time. Ctrl-C stops.\n"
        "The options mean what they mean for 'tonmorph render':\n"
        "\n",
        "",
        {cli::EffectOption(&effectNumber), cli::ParamsOption(&params), cli::RangeOption(&ranges)},
        [&input](const std::string& operand) {
            if (!input.empty()) return "one input at a time, not '" + input + "' and '" + operand + "'";
            input = operand;
            return std::string();
        },
        cli::LoneDash::kUnknownOption};
    if (const std::optional<int> over = cli::Parse(play, std::vector<std::string>(argv + 1, argv + argc))) {
        return *over;
    }
    if (input.empty()) return cli::Refuse(play, "no input file");
    av_log_set_level(AV_LOG_ERROR);

    AudioContext context;
    context.SetDestination(0, 44100, 2);
    auto* player = static_cast<PlayerNode*>(context.Destination());
    FileReaderNode source(&context);
    std::string why;
    if (!cli::IsReadableFile(input, &why)) return Fail("cannot read '" + input + "': " + why);
    const int32_t opened = source.Open(input.c_str());
    if (opened < 0) return Fail("'" + input + "' could not be decoded (code " + std::to_string(opened) + ")");
    // The whole file plays to its real end, not to its container's estimate of it.
    const int32_t rangeResult = ranges.empty()
                                    ? source.PlayWhole()
                                    : source.SetRanges(ranges.data(), static_cast<int32_t>(ranges.size()));
    if (rangeResult < 0) return Fail("'" + input + "' has no duration to play");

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
        return Fail("no sound output can be opened (is a sound server running?)");
    }
    cli::InstallInterruptHandler();
    context.Start();
    std::fprintf(stderr, "playing %s%s%s; Ctrl-C stops\n", input.c_str(), effect ? " as " : "",
                 effect ? effect::EffectName(effectNumber) : "");
    // The material is over once the source has ended and the effect's tail has had a few seconds.
    auto endedAt = std::chrono::steady_clock::time_point{};
    while (!cli::Interrupted()) {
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
    return cli::Interrupted() ? cli::kInterrupted : cli::kAllDone;
}
