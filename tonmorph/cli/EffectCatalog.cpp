#include "tonmorph/cli/EffectCatalog.h"

#include <cctype>
#include <cstdlib>

namespace cli {

namespace {
const EffectSetting kOutputGain{"output gain", "0..4", "1"};
const char* kAnyPositive = "> 0";
}  // namespace

const std::vector<EffectInfo>& Effects() {
    static const std::vector<EffectInfo> effects = {
        {1,
         "Alien",
         "a delay swept at 5 Hz",
         {{"sweep frequency (Hz)", "-22050..22050", "5"}, {"sweep depth", "0..4", "0.05"}, kOutputGain}},
        {2, "Robot1", "a fast metallic flutter", {kOutputGain}},
        {3, "Robot2", "a buzzing robot", {kOutputGain}},
        {4, "Astronaut", "a distorted, band-limited radio voice", {kOutputGain}},
        {5,
         "Uncle",
         "a deeper voice",
         {{"lowpass frequency (Hz)", kAnyPositive, "4500"}, {"pitch offset", "-1..1", "-0.3"}, kOutputGain}},
        {6, "Female", "a higher, compressed voice", {{"pitch offset", "-1..1", "0.45"}, kOutputGain}},
        {7,
         "Child",
         "a child's voice",
         {{"highpass frequency (Hz)", kAnyPositive, "50"},
          {"100 Hz low shelf (dB)", "-127..12", "1"},
          {"900 Hz peak (dB)", "-127..12", "-7"},
          {"2500 Hz high shelf (dB)", "-127..12", "-10"},
          {"pitch factor", "0.5..2", "1.5"},
          kOutputGain}},
        {8,
         "Male",
         "a slightly deeper voice",
         {{"lowpass frequency (Hz)", kAnyPositive, "4000"}, {"pitch offset", "-1..1", "-0.1"}, kOutputGain}},
        {9,
         "OldMale",
         "an old man: lower, slower, trembling",
         {{"pitch factor", "0.5..2", "0.8"},
          {"tempo factor", "0.5..2", "1.2"},
          {"lowpass frequency (Hz)", kAnyPositive, "8000"},
          {"vibrato delay (s)", "0.5..15", "3.5"},
          {"vibrato depth", "0.005..15", "0.03"},
          {"vibrato frequency (Hz)", "0.0005..0.004", "30"},
          kOutputGain}},
        {10,
         "OldFemale",
         "an old woman: higher, slower, trembling",
         {{"highpass frequency (Hz)", kAnyPositive, "120"},
          {"pitch factor", "0.5..2", "1.3"},
          {"tempo factor", "0.5..2", "1.2"},
          {"vibrato delay (s)", "0.5..15", "3.5"},
          {"vibrato depth", "0.005..15", "0.03"},
          {"vibrato frequency (Hz)", "0.0005..0.004", "0.002"},
          kOutputGain}},
        {11, "Transformer", "four pitch-shifted copies, compressed", {kOutputGain}},
        {12,
         "Balrog",
         "a monster in a cave, with background music",
         {{"flutter frequency (Hz)", "-22050..22050", "50"},
          {"flutter depth", "0..4", "0.004"},
          {"delay (s)", "0..1", "0.01"},
          {"high shelf frequency (Hz)", kAnyPositive, "1000"},
          {"high shelf gain (dB)", kAnyPositive, "10"},
          {"lowpass frequency (Hz)", kAnyPositive, "2000"},
          {"compressor threshold (dB)", "-100..0", "-50"},
          {"compressor ratio", "1..20", "16"},
          {"reverb level", "0..1", "0.5"},
          {"boost", "0..4", "2"},
          {"music level", "0..4", "0.3"},
          kOutputGain}},
        {13, "Cave", "a long cave reverb", {kOutputGain}},
        {14, "BroadRoom", "a large room", {kOutputGain}},
        {15,
         "UnderWater",
         "muffled and bubbling, with background sound",
         {{"lowpass frequency (Hz)", kAnyPositive, "500"},
          {"wah follower frequency (Hz)", "0.25..20", "10"},
          {"wah depth (gain 2^(v+10))", "0..4", "3.5"},
          {"wah filter Q", "0..20", "5"},
          {"input level", "0..4", "0.5"},
          {"background level", "0..4", "0.3"},
          kOutputGain}},
        {16, "Hall", "a bright hall", {kOutputGain}},
        {17, "Muffler", "a dull, muffled room", {kOutputGain}},
        {18, "Telephone", "a telephone line", {kOutputGain}},
        {19, "Radio", "a small radio", {kOutputGain}},
        {20, "Megaphone", "a distorted megaphone", {kOutputGain}},
        {21,
         "OldRadio",
         "an old crackling radio",
         {{"wobble frequency (Hz)", "0..1", "440"},
          {"wobble depth", "0..0.1", "1"},
          {"delay (s)", "0.005..0.1", "0"},
          {"crackle level", "0.1..1", "1"},
          kOutputGain}},
        {22, "Robot3", "a buzzing robot, lighter", {kOutputGain}},
        {23, "Robot4", "a wavering, grainy robot", {kOutputGain}},
    };
    return effects;
}

const EffectInfo* FindEffect(const std::string& text) {
    if (text.empty()) return nullptr;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    const bool numeric = end != nullptr && *end == '\0';
    for (const EffectInfo& e : Effects()) {
        if (numeric && e.number == number) return &e;
        if (numeric) continue;
        const std::string name = e.name;
        if (name.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(text[i]));
        }
        if (same) return &e;
    }
    return nullptr;
}

std::string EffectNames() {
    std::string names;
    for (const EffectInfo& e : Effects()) {
        if (!names.empty()) names += ", ";
        names += e.name;
    }
    return names;
}

}  // namespace cli
