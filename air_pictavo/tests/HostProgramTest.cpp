// air-pictavo-host as a user runs it, and the argument tools it shares with other hosts.
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "air_pictavo/tests/PictavoTestKit.h"
#include "platform/fre/hosttools/HostArguments.h"
#include "platform/fre/testing/HostRun.h"
#include "platform/image/Png.h"

namespace pictavotest {
namespace {

using kelvane::testkit::Quoted;
using namespace fre::hosttools;

using fre::testing::HostRun;

// Runs the built air-pictavo-host as a separate process and checks its exit status and printed
// text. The command is an optional environment prefix, the quoted host path and the extension
// library, then the test's own arguments. Each fixture test first writes a 48x32 photo and an 8x8
// cover PNG into a scratch folder. The tests cover help, listing and usage errors, one chained run
// through all 38 functions, and taking the image library from a LibAV folder beside a copied
// runtime. The last two call the shared argument tools directly: command-line splitting, value
// parsing and answer formatting.
HostRun RunHost(const std::string& arguments, const std::string& environment = "") {
    return fre::testing::RunHostCommand(environment + " " + Quoted(AIR_PICTAVO_HOST) + " " +
                                        Quoted(AIR_PICTAVO_LIBRARY) + " " + arguments);
}

// Fills a repeatable picture. Each colour byte is twice its column plus the top three bits of a
// linear congruential sequence (0..7), and alpha is always 255. For the 48-wide photo the largest
// byte is 47 × 2 + 7 = 101, so the cast never wraps.
void WritePicture(const std::string& path, int width, int height, uint32_t seed) {
    platform::image::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < image.rgba.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        image.rgba[i] =
            i % 4 == 3 ? 255 : static_cast<uint8_t>((i / 4 % static_cast<size_t>(width)) * 2 + (seed >> 29));
    }
    std::string error;
    // An ASSERT in a void helper returns only from the helper, but the test is still marked
    // failed.
    ASSERT_TRUE(platform::image::WritePngFile(path, image, &error)) << error;
}

class HostProgramTest : public ::testing::Test {
  protected:
    // Each test starts with fresh, fully opaque photo.png and cover.png.
    void SetUp() override {
        WritePicture(folder.File("photo.png"), 48, 32, 1);
        WritePicture(folder.File("cover.png"), 8, 8, 2);
    }
    platform::testing::ScratchDir folder{"pictavo-host"};
};

TEST_F(HostProgramTest, HelpListAndWrongInput) {
    const HostRun help = RunHost("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: air-pictavo-host EXTENSION IMAGE.png"), std::string::npos);
    const HostRun list = RunHost("--list");
    EXPECT_EQ(list.status, 0);
    // --list prints one name per line, so 38 newlines means 38 names.
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 38);
    // rfind from position 0 is a prefix test: the list must open with the first two table names,
    // in order.
    EXPECT_EQ(list.output.rfind("setDLLPath\nImageSetBrightnessContrast\n", 0), 0u);

    const std::string photo = Quoted(folder.File("photo.png"));
    // Status 2 marks a rejected command line. Status 1 marks a run that started and then failed,
    // as with a missing image or an error the extension reported in a status event.
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {photo, 2, "no FUNCTION given"},
        {photo + " --frobnicate ImageGrayAsyn", 2, "unknown option --frobnicate"},
        {photo + " --timeout soon ImageGrayAsyn", 2, "--timeout needs seconds"},
        {photo + " ImageSetHue s:x + + ImageGrayAsyn", 2, "\"+\" must stand between two calls"},
        {photo + " ImageSetHue sixty", 2, "\"sixty\" is not an ARG"},
        {photo + " ImageSetHue 1 + Sharpen 2", 2, "no function \"Sharpen\""},
        {photo + " ImageSetHue ret:3", 2, "no such earlier call"},
        {Quoted(folder.File("missing.png")) + " ImageGrayAsyn", 1, "missing.png"},
        {photo + " ImagePosterizeAsyn 1", 1, "\"error\":\"levels must be 2..255\""},
    };
    for (const auto& c : cases) {
        const HostRun run = RunHost(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // RunHost always passes the extension library, so an empty string leaves one positional and no
    // image: a usage error.
    const HostRun noExtension = RunHost("");  // the extension path is given; no image
    EXPECT_EQ(noExtension.status, 2);
}

TEST_F(HostProgramTest, CallsAllThirtyEightFunctionsOnceAndEveryAsynCallEnds) {
    // The @ prefix makes the argument a bitmap read from that PNG, as the unreadable @/no/such.png
    // case in the value test shows.
    const std::string cover = "@" + folder.File("cover.png");
    const std::string libAv = std::filesystem::path(PICTAVO_LIBRARY).parent_path().string();
    // Calls are chained with +, and the \\; reaches the shell as \; so the semicolon is not taken
    // as a command separator. ret:30 is the 1-based answer of the thirtieth call,
    // ImageDeleteColorAlloc, counting setDLLPath as the first.
    const std::string calls =
        "setDLLPath s:" + Quoted(libAv) +
        " + ImageSetBrightnessContrast 10 20 + ImageSetHue 30 + ImageSetSaturation 10 + ImageSetLightness 5"
        " + ImageSetHSL 10 10 10 + ImageSetBrightnessContrastAsyn 5 5 + ImageSetHueAsyn -10"
        " + ImageSetSaturationAsyn 5 + ImageSetLightnessAsyn 5 + ImageSetHSLAsyn 5 5 5 + ImageGrayAsyn"
        " + ImageGaussBlurAsyn 2 + ImageNormalOverlayAsyn " +
        cover +
        " 1 + ImageInvertAsyn"
        " + ImageManyOverlayAsyn " +
        cover +
        " s:0,0,10,10\\;5,5,20,20,2 + ImageHighPassAsyn 2 100"
        " + ImageUnsharpMaskAsyn 100 2 2 + ImageAdjustColorAsyn 1 2 3 + ImageThemeSelectAsyn 2"
        " + ImagePosterizeAsyn 4 + ImageChannelMixerAsyn 0 100 0 0 0 + ImageCurvesAsyn [0,0,128,150,255,255] "
        "0"
        " + ImageColorBlanceAsyn 10 0 0 1 1 + ImageColorSelectAsyn 1 10 0 0 0 0"
        " + ImageColorExposureOffsetGammaAsyn 0.5 0 1.2 + ImageColorVibranceSaturationAsyn 20 10"
        " + ImagePhotoFilterManualAsyn " +
        cover +
        " 30 + ImageDeleteColor 0xFFFFFF"
        " + ImageDeleteColorAlloc 0x000000 0 0 0.05 + ImageDeleteColorUpdate ret:30 0.1 + "
        "ImageDeleteColorFree 0 0"
        " + ImageMedianFilterAsyn 1 0 + ImageAutoReplaceColor 0xFF0000 0x00FF00 10"
        " + ImageAutoReplaceColorAsyn 0 0xFFFFFF 5 + CreateBitmapData + RefreshWindow + CloseBitmap";
    // Row padding 3 and inverted rows give the extension a non-packed bitmap; -o names the PNG
    // that is read back at the end.
    const HostRun run =
        RunHost(Quoted(folder.File("photo.png")) + " --row-padding 3 --inverted-y --wait 1 -o " +
                Quoted(folder.File("out.png")) + " " + calls);
    EXPECT_EQ(run.status, 0) << run.output;
    std::set<std::string> called;
    int asyn = 0;
    // Splits the output into lines in the range-for's init part; only lines shaped as name: answer
    // are counted.
    for (const std::regex answer(R"(^(\w+): (.*)$)"); const auto& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(run.output);
             for (std::string l; std::getline(in, l);) lines.push_back(l);
             return lines;
         }()) {
        std::smatch m;
        if (!std::regex_match(line, m, answer)) continue;
        called.insert(m[1]);
        // Every Asyn call must answer 1 when it is accepted.
        if (m[1].str().ends_with("Asyn")) {
            EXPECT_EQ(m[2], "1") << line;
            ++asyn;
        }
    }
    // A set, so this counts distinct names: every one of the 38 functions printed an answer.
    EXPECT_EQ(called.size(), 38u) << run.output;
    // The 22 Asyn functions from ImageSetBrightnessContrastAsyn to ImagePhotoFilterManualAsyn,
    // plus the median and auto-replace Asyn calls, make 24.
    EXPECT_EQ(asyn, 24);
    const std::regex complete(R"(event \w+ \{"id":"[0-9]+","code":"\w+","type":"complete")");
    // 25 complete events are expected: one for each Asyn call and one more.
    EXPECT_EQ(std::distance(std::sregex_iterator(run.output.begin(), run.output.end(), complete),
                            std::sregex_iterator()),
              25)
        << run.output;
    // No job may report an error event.
    EXPECT_EQ(run.output.find("\"type\":\"error\""), std::string::npos) << run.output;
    // This answer of 1 is what ret:30 hands to ImageDeleteColorUpdate.
    EXPECT_NE(run.output.find("ImageDeleteColorAlloc: 1\n"), std::string::npos) << "the first session";
    platform::image::Image out;
    std::string error;
    EXPECT_TRUE(platform::image::ReadPngFile(folder.File("out.png"), &out, &error)) << error;
    // The written result keeps the photo's width.
    EXPECT_EQ(out.width, 48);
}

// A runtime installed elsewhere: its "Adobe AIR/Versions/1.0" folder decides which "LibAV" is used.
TEST_F(HostProgramTest, TheLibraryIsTakenFromTheLibAvFolderBesideTheRuntime) {
    // Finds the file that defines the runtime's FREDispatchStatusEventAsync, so a copy can be
    // placed under Adobe AIR/Versions/1.0 in the scratch folder.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&FREDispatchStatusEventAsync), &info), 0);
    const std::filesystem::path runtime = folder.Path() / "Adobe AIR" / "Versions" / "1.0";
    std::filesystem::create_directories(runtime);
    std::filesystem::copy_file(info.dli_fname, runtime / std::filesystem::path(info.dli_fname).filename());
    // LD_LIBRARY_PATH makes the host load that copy; cutting its path at Adobe AIR/Versions puts
    // LibAV in the scratch folder itself.
    const std::string environment = "LD_LIBRARY_PATH=" + Quoted(runtime.string());
    const std::string arguments =
        Quoted(folder.File("photo.png")) + " -o " + Quoted(folder.File("out.png")) + " ImageSetHue 90";

    HostRun run = RunHost(arguments, environment);  // no LibAV folder there: nothing bound
    EXPECT_NE(run.output.find("ImageSetHue: null"), std::string::npos) << run.output;

    // The recording library changes no pixel; the real one would.
    std::filesystem::create_directories(folder.Path() / "LibAV");
    // The recorder, saved under the library's file name, becomes the library the copied runtime's
    // LibAV folder offers.
    std::filesystem::copy_file(PICTAVO_RECORDER, folder.Path() / "LibAV" / pictavo::kLibraryName);
    run = RunHost(arguments, environment);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("ImageSetHue: 1"), std::string::npos) << run.output;
    platform::image::Image before, after;
    std::string error;
    ASSERT_TRUE(platform::image::ReadPngFile(folder.File("photo.png"), &before, &error));
    ASSERT_TRUE(platform::image::ReadPngFile(folder.File("out.png"), &after, &error));
    // Unchanged pixels show that the recorder was bound, not the real library.
    EXPECT_EQ(after.rgba, before.rgba);
}

// After the argument list come the positional count, the value-free flags, the options that take a
// value and a boolean. -50 after Hue is an argument, because options are read only before the
// first function.
TEST(HostArgumentsTest, OptionsComeBeforeTheFirstFunctionOnly) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"ext", "img", "-o", "out.png", "--flag", "Hue", "-50", "+", "Gray"}, 2,
                                 {"--flag"}, {"-o"}, false, &line, &error))
        << error;
    EXPECT_EQ(line.positional, (std::vector<std::string>{"ext", "img"}));
    EXPECT_EQ(line.options, (std::map<std::string, std::string>{{"-o", "out.png"}, {"--flag", ""}}));
    ASSERT_EQ(line.calls.size(), 2u);
    EXPECT_EQ(line.calls[0].args, (std::vector<std::string>{"-50"}));
    EXPECT_EQ(line.calls[1].function, "Gray");
    // A value option at the very end, with nothing after it, is an error.
    EXPECT_FALSE(ParseCommandLine({"ext", "img", "-o"}, 2, {}, {"-o"}, false, &line, &error));
    EXPECT_EQ(error, "-o needs a value");
    // One positional where the count asks for two is refused.
    EXPECT_FALSE(ParseCommandLine({"ext"}, 2, {}, {}, true, &line, &error));
}

TEST(HostArgumentsTest, ValuesOfEveryKindAndAnswersInShortestForm) {
    // Values are made through the runtime, so the scope is held for the whole test; ReleaseValues
    // frees them at the end.
    RuntimeThreadScope runtime;
    std::string error;
    const std::vector<FREObject> answers = {NewDouble(7)};
    // Shown here: hex, decimal, s: strings, null, and ret:N, which picks an earlier answer by
    // 1-based index.
    EXPECT_EQ(AsDouble(*ParseValue("0xFF00FF", answers, &error)), 16711935.0);
    EXPECT_EQ(AsDouble(*ParseValue("-12.5", answers, &error)), -12.5);
    EXPECT_EQ(AsString(*ParseValue("s:a b", answers, &error)), "a b");
    EXPECT_EQ(*ParseValue("null", answers, &error), nullptr);
    EXPECT_EQ(*ParseValue("ret:1", answers, &error), answers[0]);
    const std::optional<std::vector<FREObject>> array =
        AsArray(*ParseValue("[1,[2,3],s:x]", answers, &error));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->size(), 3u);
    // Refused: empty text, trailing junk, an unclosed array, ret indexes outside 1..1 with only
    // one answer, an unreadable PNG and hex with no digits.
    for (const char* wrong : {"", "1x", "[1,2", "ret:0", "ret:2", "@/no/such.png", "0x"}) {
        EXPECT_FALSE(ParseValue(wrong, answers, &error)) << wrong;
    }
    // Answers print in shortest form: 1.0 as 1, 0.5 as 0.5, and strings quoted with inner quotes
    // escaped.
    EXPECT_EQ(FormatAnswer(nullptr), "null");
    EXPECT_EQ(FormatAnswer(NewDouble(1)), "1");
    EXPECT_EQ(FormatAnswer(NewDouble(0.5)), "0.5");
    EXPECT_EQ(FormatAnswer(NewString("a\"b")), "\"a\\\"b\"");
    ReleaseValues();
}

}  // namespace
}  // namespace pictavotest
