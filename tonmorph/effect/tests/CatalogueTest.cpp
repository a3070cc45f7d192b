#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/dsp/Fft.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/effect/Robot3.h"
#include "tonmorph/effect/tests/EffectRig.h"
#include "tonmorph/tests/support/AllocationCounter.h"
#include "tonmorph/tests/support/MediaProbe.h"

using effect::testkit::EffectRig;
using effect::testkit::Numbered;
using platform::testing::ScratchDir;

namespace {

constexpr int32_t kCount = effect::kLastEffect;
constexpr int64_t kBlock = 4096;

size_t LiveNodes(const kelvane::node::AudioContext& context) {
    size_t live = 0;
    for (const auto& [id, node] : context.nodes) live += node != nullptr;
    return live;
}

TEST(CreateEffect, EveryNumberBuildsItsClassAndDisposalUnregistersEveryNode) {
    for (int32_t type = 1; type <= kCount; ++type) {
        SCOPED_TRACE(type);
        kelvane::node::AudioContext context;
        context.SetDestination(1, 44100, 2);
        const size_t before = LiveNodes(context);
        std::unique_ptr<effect::Effect> e(effect::CreateEffect(type, &context));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, type);
        const char* name = effect::EffectName(type);
        ASSERT_NE(name, nullptr);
        // The mangled class name holds the plain name prefixed by its length.
        EXPECT_NE(std::string(typeid(*e).name()).find(std::to_string(std::strlen(name)) + name),
                  std::string::npos)
            << typeid(*e).name() << " for " << name;
        EXPECT_NE(e->Input(), e->Output());
        EXPECT_EQ(e->Output(), e->output.get());
        EXPECT_GT(LiveNodes(context), before);
        e->Dispose();
        EXPECT_EQ(LiveNodes(context), before);
        EXPECT_EQ(e->Input(), nullptr);
        EXPECT_EQ(e->Output(), nullptr);
        e->SetParams(std::array<float, 12>{}.data(), 12);  // a disposed effect ignores settings
    }
}

TEST(CreateEffect, NumbersOutsideTheCatalogueGiveNothing) {
    kelvane::node::AudioContext context;
    for (int32_t type : {0, 24, -1, 100, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(effect::CreateEffect(type, &context), nullptr) << type;
        EXPECT_EQ(effect::EffectName(type), nullptr) << type;
    }
    EXPECT_TRUE(context.nodes.empty());
}

// Running out of memory anywhere in construction gives no effect rather than an exception, and
// leaves nothing registered in the context (nor, under the leak checker, allocated). A failure
// that a node absorbs (a parameter it does without) still gives a usable effect. One case per
// effect number, since each construction is repeated once for every allocation it makes.
class AllocationFailureInConstruction : public ::testing::TestWithParam<int32_t> {};

TEST_P(AllocationFailureInConstruction, GivesNoEffectAndLeavesNothing) {
    av_log_set_level(AV_LOG_QUIET);
    const int32_t type = GetParam();
    const std::array<float, 12> settings{1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                         0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f};
#ifdef __SANITIZE_THREAD__
    // Ten times slower constructions there: every third allocation still reaches each node.
    constexpr int64_t kStep = 3;
#else
    constexpr int64_t kStep = 1;
#endif
    int64_t failures = 0;
    for (int64_t n = 1;; n += kStep) {
        kelvane::node::AudioContext context;
        context.SetDestination(1, 44100, 2);
        const size_t before = LiveNodes(context);
        kelvane::testkit::FailAllocation(n);
        std::unique_ptr<effect::Effect> e(effect::CreateEffect(type, &context));
        const bool failed = kelvane::testkit::AllocationFailed();
        kelvane::testkit::StopFailingAllocations();
        if (!failed) {
            ASSERT_NE(e, nullptr);
            e->Dispose();
            break;
        }
        ++failures;
        if (e) {
            e->SetParams(settings.data(), static_cast<int32_t>(settings.size()));
            e->ArmSources();
            e->Dispose();
        }
        ASSERT_EQ(LiveNodes(context), before) << "allocation " << n;
    }
    EXPECT_GT(failures, 10 / kStep);
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, AllocationFailureInConstruction,
                         ::testing::Range(effect::kFirstEffect, effect::kLastEffect + 1),
                         [](const auto& info) { return std::string(effect::EffectName(info.param)); });

TEST(CreateEffect, Number22IsRobot3NotRobot2) {
    kelvane::node::AudioContext context;
    std::unique_ptr<effect::Effect> e(effect::CreateEffect(22, &context));
    ASSERT_NE(dynamic_cast<effect::Robot3*>(e.get()), nullptr);
    EXPECT_EQ(e->type, 22);
    e->Dispose();
}

// ---- Speech through every effect ----

struct Spectrogram {
    std::vector<std::vector<double>> frames;  // third-octave band levels (dB) per block
};

// Third-octave bands from 100 Hz to 12.5 kHz of Hann-windowed 4096-frame blocks.
Spectrogram Analyse(const std::vector<float>& x) {
    Spectrogram s;
    std::vector<float> re(kBlock), im(kBlock);
    std::vector<double> edges;
    for (double f = 100.0 / std::cbrt(std::sqrt(2.0)); f < 14000.0; f *= std::cbrt(2.0)) edges.push_back(f);
    for (size_t at = 0; at + kBlock <= x.size(); at += kBlock) {
        for (int64_t i = 0; i < kBlock; ++i) {
            re[i] = x[at + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kBlock));
            im[i] = 0.0f;
        }
        kelvane::dsp::Fft(re.data(), im.data(), static_cast<int32_t>(kBlock), kelvane::dsp::kFftForward);
        std::vector<double> bands;
        for (size_t b = 0; b + 1 < edges.size(); ++b) {
            double power = 0.0;
            const auto lo = static_cast<int64_t>(edges[b] * kBlock / 44100.0);
            const auto hi = static_cast<int64_t>(edges[b + 1] * kBlock / 44100.0);
            for (int64_t k = lo; k < hi; ++k) power += re[k] * re[k] + im[k] * im[k];
            bands.push_back(std::max(-90.0, 10.0 * std::log10(power / (kBlock * kBlock) + 1e-30)));
        }
        s.frames.push_back(std::move(bands));
    }
    return s;
}

// Mean absolute difference of band levels (dB) over the blocks both hold.
double Distance(const Spectrogram& a, const Spectrogram& b) {
    const size_t n = std::min(a.frames.size(), b.frames.size());
    double sum = 0.0;
    size_t count = 0;
    for (size_t f = 0; f < n; ++f) {
        for (size_t k = 0; k < a.frames[f].size(); ++k, ++count)
            sum += std::abs(a.frames[f][k] - b.frames[f][k]);
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

struct SpeechRender {
    bool rendered = false;
    int64_t inputFrames = 0;
    float tempo = 1.0f;
    float latency = 0.0f;
    std::vector<float> left;
    kelvane::testkit::MediaInfo file;
};

// Renders `speech` through effect `type` into `out` as the render service does: the job ends once
// the frames written, less the effect's latency and divided by its tempo factor, cover the input.
SpeechRender RenderSpeech(int32_t type, const std::string& speech, const std::string& out) {
    SpeechRender r;
    {
        EffectRig rig(type);
        if (!rig.effect) return r;
        r.inputFrames = rig.FeedFile(speech, out);
        if (r.inputFrames <= 0) return r;
        r.tempo = rig.effect->TempoFactor();
        r.latency = rig.effect->LatencySeconds();
        const auto latencyFrames = static_cast<int64_t>(r.latency * 44100.0f);
        r.rendered = rig.Render([&] {
            const int64_t written = rig.context.Destination()->FramesDelivered();
            return static_cast<double>(written - latencyFrames) / r.tempo >=
                   static_cast<double>(r.inputFrames);
        });
        r.left = rig.capture.left;
    }
    r.file = kelvane::testkit::ProbeMedia(out);
    return r;
}

class SpeechTest : public ::testing::Test {
  protected:
    ScratchDir scratch{"effects"};
    std::string speech;
    void SetUp() override {
        av_log_set_level(AV_LOG_QUIET);
        speech = effect::testkit::MakeSpeech(scratch);
    }
    SpeechRender Render(int32_t type) {
        return RenderSpeech(type, speech,
                            scratch.File(std::to_string(type) + "-" + effect::EffectName(type) + ".wav"));
    }
};

// One case per effect number: each renders on its own.
class SpeechThroughEachEffect : public SpeechTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SpeechThroughEachEffect, GivesAValidAudibleFileOfTheExpectedLength) {
    const int32_t type = GetParam();
    const SpeechRender r = Render(type);
    ASSERT_TRUE(r.rendered);
    ASSERT_TRUE(r.file.opened);
    EXPECT_EQ(r.file.container, "wav");
    EXPECT_EQ(r.file.sampleRate, 44100);
    EXPECT_EQ(r.file.channels, 2);
    const auto expected =
        static_cast<int64_t>(r.inputFrames * static_cast<double>(r.tempo) + r.latency * 44100.0);
    EXPECT_GE(r.file.Frames(), expected);
    EXPECT_LT(r.file.Frames(), expected + kBlock);
    EXPECT_NEAR(r.file.durationSeconds, static_cast<double>(r.file.Frames()) / 44100.0, 0.01);
    EXPECT_EQ(static_cast<int64_t>(r.left.size()), r.file.Frames());
    EXPECT_TRUE(effect::testkit::AllFinite(r.left));
    EXPECT_GT(effect::testkit::Rms(r.left), 0.005);
    if (type == Numbered("OldMale") || type == Numbered("OldFemale")) {
        EXPECT_FLOAT_EQ(r.tempo, 1.2f);
        EXPECT_FLOAT_EQ(r.latency, 1.75f);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, SpeechThroughEachEffect,
                         ::testing::Range(effect::kFirstEffect, effect::kLastEffect + 1),
                         [](const auto& info) { return std::string(effect::EffectName(info.param)); });

// Spectrogram distance: the closest pairs (Male and the dry input, two reverbs, Uncle and Male)
// lie about 4 dB apart; a render compared with itself at 3 dB less output gain gives 3 dB.
TEST_F(SpeechTest, NoTwoEffectsSoundAlike) {
#ifdef __SANITIZE_THREAD__
    // A measure of sound, which thread checking does not change; there the six reverbs alone
    // take most of a case's time limit.
    GTEST_SKIP() << "23 renders are too slow under the thread sanitizer";
#endif
    // Entry 0 is the dry input: every effect must differ from it as well.
    std::array<Spectrogram, kCount + 1> spectra;
    const kelvane::testkit::MediaInfo dry = kelvane::testkit::ProbeMedia(speech);
    ASSERT_TRUE(dry.opened);
    ASSERT_EQ(dry.sampleRate, 44100);
    std::vector<float> dryLeft;
    for (int64_t f = 0; f < dry.Frames(); ++f)
        dryLeft.push_back(static_cast<float>(dry.samples[static_cast<size_t>(f * dry.channels)]) / 32768.0f);
    spectra[0] = Analyse(dryLeft);
    for (int32_t type = 1; type <= kCount; ++type) {
        const SpeechRender r = Render(type);
        ASSERT_TRUE(r.rendered) << effect::EffectName(type);
        spectra[type] = Analyse(r.left);
    }
    auto name = [](int32_t type) { return type == 0 ? "the dry input" : effect::EffectName(type); };
    for (int32_t a = 0; a <= kCount; ++a) {
        for (int32_t b = a + 1; b <= kCount; ++b) {
            const double d = Distance(spectra[a], spectra[b]);
            EXPECT_GT(d, 3.0) << name(a) << " and " << name(b) << ": " << d << " dB";
        }
    }
}

}  // namespace
