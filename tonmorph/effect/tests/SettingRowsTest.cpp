/*
 * Checks, for every row of kCatalogue, that the effect made by CreateEffect starts each setting at
 * the row's default and that SetParams clamps each value into the row's low..high range. Landings
 * maps an effect name to one reader per setting, in setting order, and each reader pulls the live
 * value out of the effect's nodes. LandingOf adds the output gain as the reader of every row's
 * last setting. The test reads all defaults before any SetParams call, then sends arrays of length
 * k + 1 whose earlier entries are NaN, so each call aims at setting k. ExpectSame compares with a
 * relative tolerance and counts NaN as equal to NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/effect/AgedVoice.h"
#include "tonmorph/effect/Alien.h"
#include "tonmorph/effect/Balrog.h"
#include "tonmorph/effect/Catalogue.h"
#include "tonmorph/effect/Child.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/effect/Female.h"
#include "tonmorph/effect/LowpassPitchVoice.h"
#include "tonmorph/effect/OldRadio.h"
#include "tonmorph/effect/UnderWater.h"

using namespace effect;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

template <typename E>
E& As(Effect& e) {
    // A reference dynamic_cast throws std::bad_cast when the effect is not an E, so a name paired
    // with the wrong type fails the test instead of reading the wrong object.
    return dynamic_cast<E&>(e);
}

float Value(const std::unique_ptr<kelvane::node::AudioParam>& p) {
    // The settings are read back through the param's defaultValue, not through a rendered signal.
    return p->defaultValue;
}

using Reader = std::function<float(Effect&)>;

// Where setting k of each effect with settings of its own lands (the output gain, every row's
// last setting, is read from `output`).
const std::map<std::string, std::vector<Reader>>& Landings() {
    // Built once, on the first call. Each vector must follow the order of the row's settings. The
    // output gain is left out here because LandingOf handles it for every row.
    static const std::map<std::string, std::vector<Reader>> landings = {
        {"Alien",
         {[](Effect& e) { return As<Alien>(e).lfo->frequency; },
          [](Effect& e) { return Value(As<Alien>(e).depth->gain); }}},
        {"Uncle",
         {[](Effect& e) { return Value(As<Uncle>(e).lowpass->frequency); },
          [](Effect& e) { return As<Uncle>(e).pitch->previousPitch; }}},
        {"Male",
         {[](Effect& e) { return Value(As<Male>(e).lowpass->frequency); },
          [](Effect& e) { return As<Male>(e).pitch->previousPitch; }}},
        {"Female", {[](Effect& e) { return As<Female>(e).pitch->previousPitch; }}},
        {"Child",
         {[](Effect& e) { return Value(As<Child>(e).highpass->frequency); },
          [](Effect& e) { return Value(As<Child>(e).eq->lowShelf->gain); },
          [](Effect& e) { return Value(As<Child>(e).eq->peak->gain); },
          [](Effect& e) { return Value(As<Child>(e).eq->highShelf->gain); },
          [](Effect& e) { return As<Child>(e).vocoder->pitch; }}},
        {"OldMale",
         {[](Effect& e) { return As<OldMale>(e).vocoder->pitch; },
          [](Effect& e) { return As<OldMale>(e).vocoder->tempo; },
          [](Effect& e) { return Value(As<OldMale>(e).lowpass->frequency); },
          [](Effect& e) { return Value(As<OldMale>(e).vibrato->delay->delayTime); },
          [](Effect& e) { return Value(As<OldMale>(e).vibrato->depth->gain); },
          [](Effect& e) { return As<OldMale>(e).vibrato->lfo->frequency; }}},
        {"OldFemale",
         {[](Effect& e) { return Value(As<OldFemale>(e).highpass->frequency); },
          [](Effect& e) { return As<OldFemale>(e).vocoder->pitch; },
          [](Effect& e) { return As<OldFemale>(e).vocoder->tempo; },
          [](Effect& e) { return Value(As<OldFemale>(e).vibrato->delay->delayTime); },
          [](Effect& e) { return Value(As<OldFemale>(e).vibrato->depth->gain); },
          [](Effect& e) { return As<OldFemale>(e).vibrato->lfo->frequency; }}},
        {"Balrog",
         {[](Effect& e) { return As<Balrog>(e).lfo->frequency; },
          [](Effect& e) { return Value(As<Balrog>(e).depth->gain); },
          [](Effect& e) { return Value(As<Balrog>(e).delay->delayTime); },
          [](Effect& e) { return Value(As<Balrog>(e).shelf->frequency); },
          [](Effect& e) { return Value(As<Balrog>(e).shelf->gain); },
          [](Effect& e) { return Value(As<Balrog>(e).lowpass->frequency); },
          [](Effect& e) { return As<Balrog>(e).comp->threshold; },
          [](Effect& e) { return As<Balrog>(e).comp->ratio; },
          [](Effect& e) { return Value(As<Balrog>(e).wet->gain); },
          [](Effect& e) { return Value(As<Balrog>(e).boost->gain); },
          [](Effect& e) { return Value(As<Balrog>(e).background->gain); }}},
        {"UnderWater",
         {[](Effect& e) { return Value(As<UnderWater>(e).lowpass->frequency); },
          [](Effect& e) { return Value(As<UnderWater>(e).wah->follower->frequency); },
          // The depth is an exponent: read back as the exponent of the sweep gain 2^(depth + 10).
          [](Effect& e) {
              // For example, a sweep gain of 4096 = 2^12 reads back as 12 - 10 = 2.
              return static_cast<float>(std::log2(Value(As<UnderWater>(e).wah->depthGain->gain)) - 10.0);
          },
          [](Effect& e) { return Value(As<UnderWater>(e).wah->filter->Q); },
          [](Effect& e) { return Value(As<UnderWater>(e).input->gain); },
          [](Effect& e) { return Value(As<UnderWater>(e).background->gain); }}},
        {"OldRadio",
         {[](Effect& e) { return As<OldRadio>(e).lfo->frequency; },
          [](Effect& e) { return Value(As<OldRadio>(e).depth->gain); },
          [](Effect& e) { return Value(As<OldRadio>(e).delay->delayTime); },
          [](Effect& e) { return Value(As<OldRadio>(e).crackle->gain); }}},
    };
    return landings;
}

Reader LandingOf(const EffectRow& row, size_t k) {
    // The last index always reads the output gain, whatever the name. With three settings, k = 2
    // reads output->gain, while k = 0 and k = 1 come from Landings.
    if (k + 1 == row.settings.size()) return [](Effect& e) { return Value(e.output->gain); };
    const auto found = Landings().find(row.name);
    // An unknown name, or a row with more settings than readers, gives nullptr, and the test's
    // ASSERT_NE then stops at that setting.
    if (found == Landings().end() || k >= found->second.size()) return nullptr;
    return found->second[k];
}

void ExpectSame(float actual, float expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        // The tolerance scales with the expected value: 1000 allows ±0.001, while an expected 0
        // allows no difference at all.
        EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-6f) << "expected " << expected;
    }
}

// Every setting of every row: the effect is built with the row's default, and value k reaches
// its own setting clamped to the row's range (a NaN unchanged). The values before it are NaN,
// which must reach only their own settings.
TEST(SettingRows, EverySettingIsBuiltAtItsDefaultAndClampedToItsRange) {
    // Silences libavutil logging so that effect construction prints nothing during the run.
    av_log_set_level(AV_LOG_QUIET);
    for (const EffectRow& row : kCatalogue) {
        SCOPED_TRACE(row.name);
        kelvane::node::AudioContext context;
        context.SetDestination(1, 44100, 2);
        std::unique_ptr<Effect> e(CreateEffect(row.number, &context));
        ASSERT_NE(e, nullptr);
        std::vector<Reader> readers;
        for (size_t k = 0; k < row.settings.size(); ++k) {
            readers.push_back(LandingOf(row, k));
            ASSERT_NE(readers.back(), nullptr)
                << "setting " << k << ": this test does not know where it lands";
            SCOPED_TRACE(std::string("default of ") + row.settings[k].meaning);
            // The defaults must be read here, before the second loop changes any setting.
            ExpectSame(readers.back()(*e), row.settings[k].byDefault);
        }
        for (size_t k = 0; k < row.settings.size(); ++k) {
            const SettingRow& setting = row.settings[k];
            // The bounds must come back unchanged, each infinity is clamped to the nearer bound,
            // and NaN passes through as NaN.
            const std::pair<float, float> cases[] = {{setting.low, setting.low},
                                                     {setting.high, setting.high},
                                                     {-kInfinity, setting.low},
                                                     {kInfinity, setting.high},
                                                     {kNaN, kNaN}};
            for (const auto& [input, expected] : cases) {
                SCOPED_TRACE(std::string(setting.meaning) + " = " + std::to_string(input));
                // For k = 2 this sends {NaN, NaN, input}, so only the last entry carries a real
                // value.
                std::vector<float> values(k + 1, kNaN);
                values.back() = input;
                e->SetParams(values.data(), static_cast<int32_t>(values.size()));
                // Only setting k is read back, so a NaN reaching an earlier setting would go
                // unnoticed here.
                ExpectSame(readers[k](*e), expected);
            }
        }
        // e was declared after context, so it is destroyed first; Dispose runs before either goes
        // out of scope.
        e->Dispose();
    }
}

}  // namespace
