// air-gnosta-host as a user runs it, with the real library beside the runtime.
#include <array>
#include <cstdio>

#include "air_gnosta/tests/GnostaTestKit.h"
#include "platform/fre/testing/HostRun.h"
#include "platform/image/Png.h"

namespace gnostatest {
namespace {

using fre::testing::HostRun;

// Runs the host program with the extension library as its first argument. Both paths are
// single-quoted for the shell, but the arguments go in unchanged, so a path holding a quote would
// break the command.
HostRun RunHost(const std::string& arguments) {
    return fre::testing::RunHostCommand(std::string("'") + AIR_GNOSTA_HOST + "' '" + AIR_GNOSTA_LIBRARY +
                                        "' " + arguments);
}

// Bright squares (sides given) on a dark ground, one per row of the picture.
void WriteSquares(const std::string& path, int width, int height,
                  const std::vector<std::array<int, 3>>& squares) {
    platform::image::Image image;
    image.width = width;
    image.height = height;
    // All channels start at 0 and each alpha is then set to 255, giving opaque black. Squares are
    // written without bounds checks, so each must fit inside the picture.
    image.rgba.assign(size_t(width * height * 4), 0);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    for (const auto& [x0, y0, side] : squares)
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x)
                for (int c = 0; c < 3; ++c) image.rgba[size_t((y * width + x) * 4 + c)] = 240;
    std::string error;
    ASSERT_TRUE(platform::image::WritePngFile(path, image, &error)) << error;
}

class HostProgram : public ::testing::Test {
  protected:
    std::string File(const std::string& name) { return (folder.Path() / name).string(); }
    platform::testing::ScratchDir folder{"gnosta-host"};
};

TEST_F(HostProgram, HelpListAndWrongInput) {
    const HostRun help = RunHost("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: air-gnosta-host EXTENSION"), std::string::npos);
    const HostRun list = RunHost("--list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.output.find("RecogObjectSynFast\n"), std::string::npos);
    struct Case {
        std::string arguments;
        int status;
    };
    // Status 2 answers wrong usage: no call, an unknown function, sleep without a time or with a
    // negative one, or a bad or unknown option. Status 1 answers failures while running, such as a
    // missing picture or an output folder that cannot be made.
    const Case cases[] = {{"", 2},
                          {"NoSuchFunction", 2},
                          {"sleep", 2},
                          {"sleep -1", 2},
                          {"--row-padding x SnapScreen", 2},
                          {"--unknown SnapScreen", 2},
                          {"RecogObjectAlloc @" + File("missing.png"), 1},
                          {"-o " + File("file") + "/sub RecogObjectAlloc", 1}};
    // The plain file makes "file/sub" impossible to create as a folder.
    std::FILE* plain = std::fopen(File("file").c_str(), "w");
    std::fclose(plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunHost(c.arguments).status, c.status);
    }
}

TEST_F(HostProgram, CentresOfBrightSquaresInAnyBitmapLayout) {
    // Expected centres: the side-10 square at 4 covers columns 4 to 13, whose middle 8.5 shows as
    // 8. Likewise 40 with side 6 gives 42, and 30 with side 3 gives 31.
    WriteSquares(File("shapes.png"), 64, 48, {{{4, 4, 10}}, {{40, 30, 6}}, {{30, 2, 3}}});
    const std::string calls = "RecogObjectAlloc @" + File("shapes.png") + " + RecogObjectSynFast ret:1 @" +
                              File("shapes.png") + " + RecogObjectFree ret:1";
    const std::string expected =
        "RecogObjectSynFast: \"[{\\\"x\\\":8,\\\"y\\\":8},{\\\"x\\\":42,\\\"y\\\":32},"
        "{\\\"x\\\":31,\\\"y\\\":3}]\"\n";
    // The same point text must come out under each of the four layouts.
    for (const std::string layout : {"", "--row-padding 3", "--inverted-y", "--row-padding 1 --inverted-y"}) {
        SCOPED_TRACE(layout);
        const HostRun run = RunHost(layout + " " + calls);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("RecogObjectFree: 1\n"), std::string::npos);
    }
}

// The host can only wait by time: the pauses are generous (a hundred frames' worth and more), so a
// starved camera thread still has made its first frame and a newer one by then.
TEST_F(HostProgram, ACameraDeliversMovingFramesAndItsStatus) {
    // The frames land in out/6.png and out/8.png, the positions of the two
    // CameraObjectGetBitmapData steps when the steps joined by "+" are counted from 1.
    const HostRun run =
        RunHost("-o " + File("out") +
                " --row-padding 2 CameraObjectAlloc + CameraObjectSet ret:1 s:width s:64 + "
                "CameraObjectSet ret:1 s:height s:32 + CameraObjectOpen ret:1 1 + sleep 4000 + "
                "CameraObjectGetBitmapData ret:1 + sleep 1000 + CameraObjectGetBitmapData ret:1 + "
                "CameraObjectFree ret:1");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string status = "\"code\":\"camera\",\"type\":\"status\",\"data\":{\"status\":";
    // Both a status 2 event and a status 0 event must appear, each carrying the 64 by 32 size set
    // above.
    EXPECT_NE(run.output.find(status + "2,\"width\":64,\"height\":32}"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(status + "0,\"width\":64,\"height\":32}"), std::string::npos) << run.output;
    platform::image::Image first, second;
    std::string error;
    ASSERT_TRUE(platform::image::ReadPngFile(File("out/6.png"), &first, &error)) << error << run.output;
    ASSERT_TRUE(platform::image::ReadPngFile(File("out/8.png"), &second, &error)) << error;
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 32);
    EXPECT_NE(first.rgba, second.rgba);  // the stripe moved
}

}  // namespace
}  // namespace gnostatest
