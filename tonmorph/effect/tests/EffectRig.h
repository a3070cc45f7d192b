#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "tonmorph/effect/Catalogue.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/tests/support/RenderHarness.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace effect::testkit {

inline constexpr int32_t kRate = 44100;

// The catalogue number of the effect called `name` ("Telephone"), so that tests name effects
// instead of numbering them; 0 (no effect) for a name the catalogue does not have.
inline int32_t Numbered(const std::string& name) {
    for (int32_t type = kFirstEffect; type <= kLastEffect; ++type) {
        if (name == EffectName(type)) return type;
    }
    ADD_FAILURE() << "no effect is called " << name;
    return 0;
}

// An effect of the catalogue inside a context of its own: a source feeds Input(), and
// Output() feeds a capture of every frame (and, when given a path, the context's file
// writer). The effect is disposed and destroyed with the rig.
class EffectRig {
  public:
    kelvane::node::AudioContext context;
    std::unique_ptr<Effect> effect;
    std::unique_ptr<kelvane::node::AudioNode> source;
    kelvane::node::testkit::CaptureSink capture{&context};

    explicit EffectRig(int32_t type) {
        context.SetDestination(1, kRate, 2);
        effect.reset(CreateEffect(type, &context));
    }
    ~EffectRig() {
        if (effect) effect->Dispose();
        effect.reset();
        if (source) source->Dispose();
        capture.Dispose();
    }

    // A generated source of value(frame) on both channels.
    void FeedSignal(std::function<float(int64_t)> value) {
        source = std::make_unique<kelvane::node::testkit::SignalSource>(&context, std::move(value));
        Wire(nullptr);
    }
    // A media file played once from its start; returns its length in frames (0 when unreadable).
    int64_t FeedFile(const std::string& path, const std::string& outputPath) {
        auto reader = std::make_unique<kelvane::node::FileReaderNode>(&context);
        if (reader->Open(path.c_str()) < 0 || reader->StartAt(0) != 0) return 0;
        const int64_t frames = reader->ranges.back().end;
        source = std::move(reader);
        auto* writer = static_cast<kelvane::node::FileWriterNode*>(context.Destination());
        writer->path = outputPath;
        Wire(writer);
        return frames;
    }

    // Arms the effect's sources, prepares and renders until `done`, as a renderer does.
    bool Render(const std::function<bool()>& done) {
        effect->ArmSources();
        if (context.Prepare() != 0) return false;
        return kelvane::testkit::RenderUntil(context, done);
    }
    bool RenderFrames(int64_t frames) {
        return Render([&] { return capture.FramesDelivered() >= frames; });
    }

  private:
    void Wire(kelvane::node::AudioNode* writer) {
        context.Connect(source.get(), effect->Input());
        context.Connect(effect->Output(), &capture);
        if (writer != nullptr) context.Connect(effect->Output(), writer);
    }
};

// About 3 s of synthetic speech, stereo at 44100 Hz, written into `dir`; returns its path.
inline std::string MakeSpeech(const platform::testing::ScratchDir& dir) {
    const std::string raw = dir.File("speech-22k.wav");
    const std::string speech = dir.File("speech.wav");
    kelvane::testkit::RunCommand("espeak-ng -v en -s 200 -w " + kelvane::testkit::Quoted(raw) +
                                 " 'Bright voices sing across the quiet valley as the evening fades.'");
    kelvane::testkit::RunCommand("ffmpeg -nostdin -v error -y -i " + kelvane::testkit::Quoted(raw) +
                                 " -ar 44100 -ac 2 " + kelvane::testkit::Quoted(speech));
    return speech;
}

inline bool AllFinite(const std::vector<float>& x) {
    for (float v : x) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

inline double Rms(const std::vector<float>& x, size_t from = 0) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

// The index of the setting that is the output gain, by effect number: the last of its row.
inline int32_t OutputGainIndex(int32_t type) {
    const EffectRow* row = FindRow(type);
    return row != nullptr ? static_cast<int32_t>(row->settings.size()) - 1 : 0;
}

}  // namespace effect::testkit
