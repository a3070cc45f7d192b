/*
 * ParseArguments walks wide-string arguments and gives the next word to -video, -camera, -setting,
 * -log or -lang. Anything else is skipped, and fields that are not given keep their earlier
 * values. ParseDecimal reads a leading integer the way -lang needs. DefaultOptions sets the paths
 * to "none" and places the log in USERPROFILE, or in HOME when that is empty or unset.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <string>
#include <vector>

#include "vistrel/engine/Options.h"

namespace vistrel {
namespace {

TEST(OptionsTest, TheArgumentWalk) {
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::wstring video, camera, setting, log;
        int lang;
    };
    const std::wstring d = L"/home/u/log.txt";  // the default log given below
    // A word starting with '-' is never taken as a value, so "-video -lang 1" still reads lang as
    // 1, and "-lang -3" leaves lang at 0. A repeated option overwrites the earlier value, and an
    // empty word still counts as a value.
    const Case cases[] = {
        {"no arguments", {}, L"none", L"none", L"none", d, 0},
        {"video only", {L"-video", L"a.mp4"}, L"a.mp4", L"none", L"none", d, 0},
        {"every option",
         {L"-video", L"v.mp4", L"-camera", L"c.mp4", L"-setting", L"s.json", L"-log", L"l.txt", L"-lang",
          L"1"},
         L"v.mp4",
         L"c.mp4",
         L"s.json",
         L"l.txt",
         1},
        {"video last, without a value", {L"-lang", L"1", L"-video"}, L"none", L"none", L"none", d, 1},
        {"video followed by an option", {L"-video", L"-lang", L"1"}, L"none", L"none", L"none", d, 1},
        {"a stray word between options",
         {L"stray", L"-video", L"a.mp4", L"word", L"-lang", L"2"},
         L"a.mp4",
         L"none",
         L"none",
         d,
         2},
        {"a repeated option keeps its last value",
         {L"-video", L"a.mp4", L"-video", L"b.mp4"},
         L"b.mp4",
         L"none",
         L"none",
         d,
         0},
        {"lang 12x reads 12", {L"-video", L"a", L"-lang", L"12x"}, L"a", L"none", L"none", d, 12},
        {"lang x reads 0", {L"-video", L"a", L"-lang", L"x"}, L"a", L"none", L"none", d, 0},
        {"lang -3 is no pair", {L"-video", L"a", L"-lang", L"-3"}, L"a", L"none", L"none", d, 0},
        {"an unknown option is ignored", {L"-speed", L"9", L"-video", L"a"}, L"a", L"none", L"none", d, 0},
        {"a double dash is another word", {L"--video", L"a"}, L"none", L"none", L"none", d, 0},
        {"log none", {L"-video", L"a", L"-log", L"none"}, L"a", L"none", L"none", L"none", 0},
        {"a non-ASCII path is kept",
         {L"-video", L"/录像/vidéo 1.mp4"},
         L"/录像/vidéo 1.mp4",
         L"none",
         L"none",
         d,
         0},
        {"an empty value is a value", {L"-video", L""}, L"", L"none", L"none", d, 0},
    };
    for (const Case& c : cases) {
        Options options;
        // ParseArguments only overwrites what it finds, so the log is preset to show that it
        // survives when -log is absent.
        options.log = d;
        ParseArguments(c.args, &options);
        EXPECT_EQ(options.video, c.video) << c.name;
        EXPECT_EQ(options.camera, c.camera) << c.name;
        EXPECT_EQ(options.setting, c.setting) << c.name;
        EXPECT_EQ(options.log, c.log) << c.name;
        EXPECT_EQ(options.lang, c.lang) << c.name;
    }
}

// Leading spaces and one sign are accepted, and digits are read until the first non-digit.
// Out-of-range values are clamped to INT_MAX or INT_MIN. A space between the sign and the digits
// gives 0.
TEST(OptionsTest, DecimalReading) {
    const std::pair<const wchar_t*, int> cases[] = {
        {L"0", 0},
        {L"1", 1},
        {L"12x", 12},
        {L"x", 0},
        {L"", 0},
        {L"  7", 7},
        {L"+5", 5},
        {L"-3", -3},
        {L"- 3", 0},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
        {L"1 2", 1},
        {L"\u0661", 0},  // an Arabic-Indic one is not a decimal digit here
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << "\"" << text << "\"";
}

// An empty USERPROFILE counts as unset, so both cases fall back to HOME. Variables that existed
// before the test get their earlier values back at the end.
TEST(OptionsTest, DefaultLogIsInUserProfileElseHome) {
    const char* oldProfile = std::getenv("USERPROFILE");
    const std::string savedProfile = oldProfile != nullptr ? oldProfile : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";

    setenv("USERPROFILE", "/profile/дом", 1);
    setenv("HOME", "/home/h", 1);
    EXPECT_EQ(DefaultOptions().log, L"/profile/дом/log.txt");
    setenv("USERPROFILE", "", 1);
    EXPECT_EQ(DefaultOptions().log, L"/home/h/log.txt");
    unsetenv("USERPROFILE");
    EXPECT_EQ(DefaultOptions().log, L"/home/h/log.txt");
    const Options defaults = DefaultOptions();
    EXPECT_EQ(defaults.video, L"none");
    EXPECT_EQ(defaults.camera, L"none");
    EXPECT_EQ(defaults.setting, L"none");
    EXPECT_EQ(defaults.lang, 0);

    if (oldProfile != nullptr) setenv("USERPROFILE", savedProfile.c_str(), 1);
    if (oldHome != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace vistrel
