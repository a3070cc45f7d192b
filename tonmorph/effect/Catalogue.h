/*
 * Holds every effect's catalogue row as constexpr data. SettingRow gives one setting's meaning,
 * clamp range and default. EffectRow ties a number, name and description to a span over a static
 * array of such rows, and kCatalogue lists all 23 in number order. FindRow maps a number to its
 * row with a bounds check, and a compile-time assertion rejects a catalogue whose entries are out
 * of order.
 */
#pragma once

// The effect catalogue as plain data: every effect's number, name, description and settings.
// The library clamps and applies settings by these rows; the command-line tool lists and checks
// them from the same rows, so this header depends on nothing but the standard library.

#include <array>
#include <cstdint>
#include <span>

namespace effect {

// The largest finite float; together with kSmallestFloat it marks a setting that need only be
// positive, which AnyPositive tests.
inline constexpr float kLargestFloat = 3.4028235e38f;
inline constexpr float kSmallestFloat = 1.1754944e-38f;  // the smallest normal value

// One setting: value k of SetParams is clamped into [low, high] (a NaN passes unchanged) and
// handed to the effect's k-th setter. `byDefault` is what the effect is built with.
struct SettingRow {
    // Human-readable label of the setting, with its unit where it has one.
    const char* meaning;
    float low;
    float high;
    float byDefault;

    // [smallest float, largest float]: the setting only has to be positive.
    constexpr bool AnyPositive() const { return low == kSmallestFloat && high == kLargestFloat; }
};

// One catalogue entry; its number equals its position plus one, which the assertion below
// enforces.
struct EffectRow {
    int32_t number;
    const char* name;
    const char* description;
    // A view over one of the static arrays in rows, so it stays valid for the program's whole
    // life; in every row its last entry is the output gain.
    std::span<const SettingRow> settings;
};

namespace rows {

// Shared by every row as its final setting: an output gain from 0 to 4, 1 by default.
inline constexpr SettingRow kOutputGain{"output gain", 0.0f, 4.0f, 1.0f};
// The whole row of the effects that have no setting but the output gain, and the row Effect falls
// back to for a number outside the catalogue.
inline constexpr std::array<SettingRow, 1> kOnlyOutputGain{kOutputGain};

// An example of the clamp: a sweep frequency of 30000 is handed to the setter as 22050, and a
// negative depth as 0.
inline constexpr std::array<SettingRow, 3> kAlien{{
    {"sweep frequency (Hz)", -22050.0f, 22050.0f, 5.0f},
    {"sweep depth", 0.0f, 4.0f, 0.05f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 3> kUncle{{
    {"lowpass frequency (Hz)", kSmallestFloat, kLargestFloat, 4500.0f},
    {"pitch offset", -1.0f, 1.0f, -0.3f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 2> kFemale{{
    {"pitch offset", -1.0f, 1.0f, 0.45f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 6> kChild{{
    {"highpass frequency (Hz)", kSmallestFloat, kLargestFloat, 50.0f},
    {"100 Hz low shelf (dB)", -127.0f, 12.0f, 1.0f},
    {"900 Hz peak (dB)", -127.0f, 12.0f, -7.0f},
    {"2500 Hz high shelf (dB)", -127.0f, 12.0f, -10.0f},
    {"pitch factor", 0.5f, 2.0f, 1.5f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 3> kMale{{
    {"lowpass frequency (Hz)", kSmallestFloat, kLargestFloat, 4000.0f},
    {"pitch offset", -1.0f, 1.0f, -0.1f},
    kOutputGain,
}};
// Shared by both aged voices, so a change here changes OldMale and OldFemale alike.
inline constexpr SettingRow kVibratoDelay{"vibrato delay (s)", 0.5f, 15.0f, 3.5f};
inline constexpr SettingRow kVibratoDepth{"vibrato depth", 0.005f, 15.0f, 0.03f};
inline constexpr std::array<SettingRow, 7> kOldMale{{
    {"pitch factor", 0.5f, 2.0f, 0.8f},
    {"tempo factor", 0.5f, 2.0f, 1.2f},
    {"lowpass frequency (Hz)", kSmallestFloat, kLargestFloat, 8000.0f},
    kVibratoDelay,
    kVibratoDepth,
    {"vibrato frequency (Hz)", 0.0005f, 0.004f, 30.0f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 7> kOldFemale{{
    {"highpass frequency (Hz)", kSmallestFloat, kLargestFloat, 120.0f},
    {"pitch factor", 0.5f, 2.0f, 1.3f},
    {"tempo factor", 0.5f, 2.0f, 1.2f},
    kVibratoDelay,
    kVibratoDepth,
    {"vibrato frequency (Hz)", 0.0005f, 0.004f, 0.002f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 12> kBalrog{{
    {"flutter frequency (Hz)", -22050.0f, 22050.0f, 50.0f},
    {"flutter depth", 0.0f, 4.0f, 0.004f},
    {"delay (s)", 0.0f, 1.0f, 0.01f},
    {"high shelf frequency (Hz)", kSmallestFloat, kLargestFloat, 1000.0f},
    {"high shelf gain (dB)", kSmallestFloat, kLargestFloat, 10.0f},
    {"lowpass frequency (Hz)", kSmallestFloat, kLargestFloat, 2000.0f},
    {"compressor threshold (dB)", -100.0f, 0.0f, -50.0f},
    {"compressor ratio", 1.0f, 20.0f, 16.0f},
    {"reverb level", 0.0f, 1.0f, 0.5f},
    {"boost", 0.0f, 4.0f, 2.0f},
    {"music level", 0.0f, 4.0f, 0.3f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 7> kUnderWater{{
    {"lowpass frequency (Hz)", kSmallestFloat, kLargestFloat, 500.0f},
    {"wah follower frequency (Hz)", 0.25f, 20.0f, 10.0f},
    {"wah depth (gain 2^(v+10))", 0.0f, 4.0f, 3.5f},
    {"wah filter Q", 0.0f, 20.0f, 5.0f},
    {"input level", 0.0f, 4.0f, 0.5f},
    {"background level", 0.0f, 4.0f, 0.3f},
    kOutputGain,
}};
inline constexpr std::array<SettingRow, 5> kOldRadio{{
    {"wobble frequency (Hz)", 0.0f, 1.0f, 440.0f},
    {"wobble depth", 0.0f, 0.1f, 1.0f},
    {"delay (s)", 0.005f, 0.1f, 0.0f},
    {"crackle level", 0.1f, 1.0f, 1.0f},
    kOutputGain,
}};

}  // namespace rows

// The 23 effects by number: entry n - 1 is effect n.
inline constexpr std::array<EffectRow, 23> kCatalogue{{
    {1, "Alien", "a delay swept at 5 Hz", rows::kAlien},
    {2, "Robot1", "a fast metallic flutter", rows::kOnlyOutputGain},
    {3, "Robot2", "a buzzing robot", rows::kOnlyOutputGain},
    {4, "Astronaut", "a distorted, band-limited radio voice", rows::kOnlyOutputGain},
    {5, "Uncle", "a deeper voice", rows::kUncle},
    {6, "Female", "a higher, compressed voice", rows::kFemale},
    {7, "Child", "a child's voice", rows::kChild},
    {8, "Male", "a slightly deeper voice", rows::kMale},
    {9, "OldMale", "an old man: lower, slower, trembling", rows::kOldMale},
    {10, "OldFemale", "an old woman: higher, slower, trembling", rows::kOldFemale},
    {11, "Transformer", "four pitch-shifted copies, compressed", rows::kOnlyOutputGain},
    {12, "Balrog", "a monster in a cave, with background music", rows::kBalrog},
    {13, "Cave", "a long cave reverb", rows::kOnlyOutputGain},
    {14, "BroadRoom", "a large room", rows::kOnlyOutputGain},
    {15, "UnderWater", "muffled and bubbling, with background sound", rows::kUnderWater},
    {16, "Hall", "a bright hall", rows::kOnlyOutputGain},
    {17, "Muffler", "a dull, muffled room", rows::kOnlyOutputGain},
    {18, "Telephone", "a telephone line", rows::kOnlyOutputGain},
    {19, "Radio", "a small radio", rows::kOnlyOutputGain},
    {20, "Megaphone", "a distorted megaphone", rows::kOnlyOutputGain},
    {21, "OldRadio", "an old crackling radio", rows::kOldRadio},
    {22, "Robot3", "a buzzing robot, lighter", rows::kOnlyOutputGain},
    {23, "Robot4", "a wavering, grainy robot", rows::kOnlyOutputGain},
}};

// Numbers run without gaps from 1 to the array's size, here 23, so adding a row extends the range
// without touching FindRow.
inline constexpr int32_t kFirstEffect = 1;
inline constexpr int32_t kLastEffect = static_cast<int32_t>(kCatalogue.size());

// The row of effect `number`, or null outside the catalogue.
constexpr const EffectRow* FindRow(int32_t number) {
    // A number out of range on either side yields null: FindRow(0) and FindRow(24) both do.
    if (number < kFirstEffect || number > kLastEffect) return nullptr;
    // Entry n - 1 holds effect n: FindRow(12) reads kCatalogue[11], which is Balrog.
    return &kCatalogue[static_cast<size_t>(number - kFirstEffect)];
}

// An immediately invoked constexpr lambda walks every number at compile time, so a row inserted
// out of order stops the build instead of shifting the later effects.
static_assert(
    [] {
        for (int32_t n = kFirstEffect; n <= kLastEffect; ++n) {
            // FindRow cannot return null here, since n stays within [kFirstEffect, kLastEffect].
            if (FindRow(n)->number != n) return false;
        }
        return true;
    }(),
    "the catalogue is listed in number order");

}  // namespace effect
