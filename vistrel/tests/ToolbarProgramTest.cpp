// A recording made the way a person makes one: the program on a private X server and sound
// server, its toolbar found by its window class and clicked with xdotool (or driven by the
// hotkeys), the file it leaves read back with ffprobe.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/testing/PulseTestServer.h"
#include "platform/pulse/testing/SoundTools.h"
#include "platform/testing/ScratchDir.h"
#include "platform/x11/testing/XvfbServer.h"
#include "vistrel/tests/ProgramTestSupport.h"

// Xlib last: its macros would clash with names in the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vistrel {
namespace {

using platform::pulse::testing::PulseTestServer;
using platform::pulse::testing::TonePlayer;
using platform::testing::ChildProcess;
using platform::x11::testing::XvfbServer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using testing::kLimit;
using testing::Read;
using testing::WaitFor;

// Fractional seconds, for the timing checks and the printed times.
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// x and y are as XGetWindowAttributes gives them, relative to the parent; for the root's children
// that means screen coordinates. viewable means the window and all its ancestors are mapped.
struct Found {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

// The test's own view of the screen: top-level windows by class, pixels.
class Screen {
  public:
    // A window may go between listing and asking about it: such errors are expected, not fatal.
    explicit Screen(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
        // XSetErrorHandler is process-wide, not per display, so every Xlib error in the test
        // process is ignored from here on; the capture-less lambda converts to the required
        // function pointer.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool Open() const { return dpy_ != nullptr; }

    // Looks only at the root's direct children, that is, top-level windows, and compares against
    // res_class, not res_name. It returns the first match in XQueryTree's order, which runs from
    // the bottom of the stacking order to the top. It returns nothing when the query fails or no
    // window matches.
    std::optional<Found> Find(const std::string& windowClass) {
        Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Found> result;
        if (!XQueryTree(dpy_, root, &root, &parent, &children, &count)) return result;
        for (unsigned i = 0; i < count && !result; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(dpy_, children[i], &hint)) continue;
            const bool match = hint.res_class && windowClass == hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
            XWindowAttributes a;
            // A window without a class hint, or one whose attributes can no longer be read because
            // it has gone, is skipped rather than failing the search.
            if (!match || !XGetWindowAttributes(dpy_, children[i], &a)) continue;
            result = Found{children[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable};
        }
        if (children) XFree(children);
        return result;
    }
    // False both when the window is hidden and when it no longer exists, so a wait for !Viewable
    // succeeds either way.
    bool Viewable(const std::string& windowClass) {
        std::optional<Found> f = Find(windowClass);
        return f && f->viewable;
    }
    // Shown and painted: the notices are black where their text is not.
    bool PaintedBlack(const std::string& windowClass) {
        // Samples one screen pixel 2 px inside the window's top-left corner and keeps only the low
        // 24 RGB bits, so any alpha or padding bits do not matter. Because it reads the root,
        // whatever covers that spot on screen is what gets sampled.
        std::optional<Found> f = Find(windowClass);
        if (!f || !f->viewable) return false;
        std::vector<unsigned long> corner = Pixels(f->x + 2, f->y + 2, 1, 1);
        return !corner.empty() && (corner[0] & 0xFFFFFF) == 0;
    }
    // The pixels of a screen rectangle, for telling whether a part of a window changed.
    std::vector<unsigned long> Pixels(int x, int y, int w, int h) {
        // Reads from the root window, so it sees what is composited on screen, not one window's
        // own contents. Values come row by row, w times h of them; a failed read gives an empty
        // vector, which compares unequal to any real sample.
        std::vector<unsigned long> out;
        XImage* image =
            XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j));
        XDestroyImage(image);
        return out;
    }

  private:
    Display* dpy_;
};

// Fields stay empty or zero when ffprobe reports nothing or N/A for them.
struct Probe {
    std::string codecs;  // "h264,aac"
    int width = 0, height = 0;
    double duration = 0;
};

// Each test gets its own scratch folder, X server, sound server, a tone played into the microphone
// sink and a Screen connection to that X server. Screen is held by pointer because it can only be
// opened once xvfb has started in SetUp.
class ToolbarProgramTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"vistrel-toolbar"};
    std::string home = scratch.Path().string();
    XvfbServer xvfb;
    PulseTestServer pulse;
    TonePlayer microphone;
    ChildProcess program;
    std::unique_ptr<Screen> screen;

    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body, so a machine without these tools reports a
        // skip, not a failure.
        for (const char* tool : {"Xvfb", "pulseaudio", "pacat", "xdotool", "ffprobe", "import"})
            if (!platform::testing::OnPath(tool))
                GTEST_SKIP() << tool << " is missing (scripts/deps.sh installs it)";
        std::string error;
        ASSERT_TRUE(xvfb.Start(&error)) << error;
        ASSERT_TRUE(pulse.Start(PulseTestServer::RecorderLayout(), &error)) << error;
        ASSERT_TRUE(
            microphone.Start(pulse, PulseTestServer::kMicrophoneSink, 440, 8000, 44100, 2, 600, &error))
            << error;
        screen = std::make_unique<Screen>(xvfb.Display());
        ASSERT_TRUE(screen->Open());
        Tool({"xsetroot", "-solid", "#3a6ea5"});  // a desktop colour, so the black notices stand out
    }
    // Stops the program first, then the tone, then the Screen connection; the servers and the
    // scratch folder go when the fixture's members are destroyed afterwards.
    void TearDown() override {
        program.Kill();
        microphone.Stop();
        screen.reset();
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> env = pulse.ClientEnvironment();
        env.push_back("DISPLAY=" + xvfb.Display());
        env.push_back("USERPROFILE=" + home);
        // 1 is the program's own code for a finished recording: a sanitizer's report must not pass as it.
        env.push_back("ASAN_OPTIONS=exitcode=86");
        return env;
    }
    // The tests pair "0" with their English screenshots and "1" with the Chinese test.
    void StartProgram(const std::string& lang) {
        const std::vector<std::string> argv = {VISTREL_PROGRAM,   "-video",         home + "/out.mp4",
                                               "-setting",        home + "/s.json", "-log",
                                               home + "/log.txt", "-lang",          lang};
        std::string error;
        ASSERT_TRUE(program.Start(argv, Environment(), home + "/stdout", &error, home + "/stderr")) << error;
    }
    // Overwrites the settings file with nothing but the capture rectangle. Example: (100, 200,
    // 740, 680) gives a 640 x 480 area.
    void WriteArea(int left, int top, int right, int bottom) {
        std::ofstream(home + "/s.json")
            << "{\"video\":{\"captureRect\":{\"left\":" << left << ",\"top\":" << top
            << ",\"right\":" << right << ",\"bottom\":" << bottom << "}}}";
    }
    // True only if the helper starts, exits within kLimit and exits 0; it runs against the test's
    // X server through xvfb.ClientEnvironment.
    bool Tool(const std::vector<std::string>& argv) {
        ChildProcess tool;
        std::string error;
        if (!tool.Start(argv, xvfb.ClientEnvironment(), home + "/tool.log", &error)) return false;
        return tool.WaitForExit(kLimit) && tool.ExitCode() == 0;
    }
    // The offsets are from the toolbar's top-left corner: with the toolbar at (356, 89),
    // Click(toolbar, 96, 64) moves the pointer to (452, 153).
    bool Click(const Found& toolbar, int x, int y) {
        return Tool({"xdotool", "mousemove", std::to_string(toolbar.x + x), std::to_string(toolbar.y + y),
                     "click", "1"});
    }
    // The toolbar once it shows; nothing when the program ended first.
    std::optional<Found> WaitForToolbar() {
        std::optional<Found> toolbar;
        // WaitFor's own result is ignored; the check below covers the three outcomes of timeout,
        // program ended and toolbar shown.
        WaitFor([&] {
            toolbar = screen->Find("App");
            return (toolbar && toolbar->viewable) || !program.Running();
        });
        // A toolbar seen just before the program ended still counts as no toolbar.
        if (!toolbar || !toolbar->viewable || !program.Running()) return std::nullopt;
        return toolbar;
    }
    bool Key(const std::string& key) { return Tool({"xdotool", "key", key}); }
    // The screen as a PNG kept with the test's files (the build's test-output folder).
    void Shoot(const std::string& name) {
        // PROGRAM_TEST_OUTPUT comes from the build; create_directories does nothing if the folder
        // already exists. A failed shot is only an EXPECT, so the test goes on.
        const std::string dir = std::string(PROGRAM_TEST_OUTPUT);
        fs::create_directories(dir);
        EXPECT_TRUE(Tool({"import", "-window", "root", dir + "/" + name + ".png"})) << name;
    }
    // A 100 x 22 strip at (12, 5) inside the toolbar; the tests compare it over time, and a change
    // means the clock moved.
    std::vector<unsigned long> ClockPixels(const Found& toolbar) {
        return screen->Pixels(toolbar.x + 12, toolbar.y + 5, 100, 22);
    }
    // -1 marks a timeout, kept apart from any exit code the program returns.
    int Finish() {
        if (!program.WaitForExit(kLimit)) return -1;
        return program.ExitCode();
    }
    // Runs ffprobe with only a PATH, so it reads no display or sound variables. Its output is
    // plain key=value lines, one per field, which the loop parses. It returns nothing if ffprobe
    // cannot start, runs past kLimit or exits non-zero, as it does for a file it cannot read.
    std::optional<Probe> ProbeVideo(const std::string& path) {
        ChildProcess probe;
        std::string error;
        const std::string out = home + "/probe.txt";
        if (!probe.Start(
                {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height:format=duration",
                 "-of", "default=noprint_wrappers=1", path},
                {"PATH=/usr/local/bin:/usr/bin:/bin"}, out, &error) ||
            !probe.WaitForExit(kLimit) || probe.ExitCode() != 0)
            return std::nullopt;
        Probe p;
        std::istringstream lines(Read(out));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            // Codec names are joined in stream order: codec_name=h264 and then codec_name=aac give
            // "h264,aac".
            if (key == "codec_name") p.codecs += (p.codecs.empty() ? "" : ",") + value;
            if (key == "width" && value != "N/A") p.width = std::stoi(value);
            if (key == "height" && value != "N/A") p.height = std::stoi(value);
            if (key == "duration" && value != "N/A") p.duration = std::stod(value);
        }
        return p;
    }
    // From the start request to the count-down's end: the tip, then the count-down, each about three
    // seconds; returns when the recording has begun.
    void WaitThroughTipAndCountDown(const std::string& lang) {
        // Taken just after the start click or key has returned; the tip's measured time starts
        // here.
        const auto asked = Clock::now();
        ASSERT_TRUE(WaitFor([&] { return screen->Viewable("StopTips") || !program.Running(); }))
            << Read(home + "/stderr");
        // Fails with the exit code when the wait ended because the program did.
        ASSERT_TRUE(program.Running()) << program.ExitCode() << Read(home + "/stderr");
        EXPECT_TRUE(WaitFor([&] { return screen->PaintedBlack("StopTips"); }, std::chrono::seconds(2)));
        Shoot("program-tip-" + lang);
        ASSERT_TRUE(WaitFor([&] { return screen->Viewable("CoundDown"); }));
        const auto counting = Clock::now();
        EXPECT_TRUE(WaitFor([&] { return screen->PaintedBlack("CoundDown"); }, std::chrono::seconds(2)));
        Shoot("program-countdown-" + lang);
        EXPECT_FALSE(screen->Viewable("StopTips"));
        // Waits until the count-down window is gone altogether, as Find returns nothing, not
        // merely hidden; that moment counts as the recording's start.
        ASSERT_TRUE(WaitFor([&] { return !screen->Find("CoundDown"); }));
        const auto started = Clock::now();
        // Three one-second ticks each; never shorter, however fast the machine.
        EXPECT_GE(Seconds(counting - asked), 2.5);
        EXPECT_GE(Seconds(started - counting), 2.5);
        std::printf("tip %.2f s, count-down %.2f s\n", Seconds(counting - asked),
                    Seconds(started - counting));
    }
    // The file holds H.264 and AAC at the area's size for the time recorded, and the log the entry's steps.
    void ExpectRecording(int width, int height, double recorded) {
        std::optional<Probe> probe = ProbeVideo(home + "/out.mp4");
        ASSERT_TRUE(probe) << "ffprobe cannot read the file";
        EXPECT_EQ(probe->codecs, "h264,aac");
        EXPECT_EQ(probe->width, width);
        EXPECT_EQ(probe->height, height);
        // The measured time can be off by the latency of the clicks and keys, hence the 1-second
        // tolerance.
        EXPECT_NEAR(probe->duration, recorded, 1.0);
        ExpectEntryLog();
    }
    void ExpectEntryLog() {
        const std::string log = Read(home + "/log.txt");
        // Each search starts where the previous entry was found, so order is checked too. Once one
        // entry is missing, at becomes npos, and every later find from npos also fails, so those
        // entries are reported as missing as well.
        size_t at = 0;
        for (const char* entry : {"Instance gui", "Add action-bindings", "Initialize gui", "Instance store",
                                  "Initialize store", "Start"}) {
            at = log.find(entry, at);
            EXPECT_NE(at, std::string::npos) << entry << " missing from:\n" << log;
        }
    }
};

TEST_F(ToolbarProgramTest, ClicksRecordPauseResumeAndEndAndTheFileHoldsWhatWasRecorded) {
    WriteArea(100, 200, 740, 680);  // 640 x 480, room above for the toolbar
    // Compared after the start, to show the program rewrote the settings file.
    const auto before = fs::last_write_time(home + "/s.json");
    StartProgram("0");
    std::optional<Found> toolbar = WaitForToolbar();
    ASSERT_TRUE(toolbar) << program.ExitCode() << Read(home + "/stderr");
    // 740 - 384 = 356 and 200 - 96 - 15 = 89: the toolbar's right edge lines up with the area's
    // right edge, and the toolbar sits above the area's top.
    EXPECT_EQ(toolbar->x, 740 - 384);
    EXPECT_EQ(toolbar->y, 200 - 96 - 15);
    Shoot("program-idle-en");

    // The same spot, (96, 64), starts, pauses and resumes; only the end button at (160, 64)
    // differs.
    ASSERT_TRUE(Click(*toolbar, 96, 64));  // start
    WaitThroughTipAndCountDown("en");
    const auto recording = Clock::now();
    EXPECT_NE(fs::last_write_time(home + "/s.json"), before) << "the settings are saved at the start";

    // The clock runs.
    const std::vector<unsigned long> first = ClockPixels(*toolbar);
    EXPECT_TRUE(WaitFor([&] { return ClockPixels(*toolbar) != first; }));
    Shoot("program-recording-en");
    std::this_thread::sleep_for(std::chrono::seconds(1));

    ASSERT_TRUE(Click(*toolbar, 96, 64));  // pause
    const auto paused = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a tick under way lands first
    const std::vector<unsigned long> still = ClockPixels(*toolbar);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Unchanged for 2.5 s after the settling wait.
    EXPECT_EQ(ClockPixels(*toolbar), still) << "the clock moved while paused";
    Shoot("program-paused-en");
    ASSERT_TRUE(Click(*toolbar, 96, 64));  // resume
    const auto resumed = Clock::now();
    EXPECT_TRUE(WaitFor([&] { return ClockPixels(*toolbar) != still; }));
    std::this_thread::sleep_for(std::chrono::seconds(1));

    ASSERT_TRUE(Click(*toolbar, 160, 64));  // end
    const auto ended = Clock::now();
    // 1 is the program's code for a finished recording.
    EXPECT_EQ(Finish(), 1) << Read(home + "/stderr");
    const auto gone = Clock::now();
    // The paused stretch is left out. Example: 3.0 s before the pause plus 2.0 s after resuming
    // gives 5.0, so the file's duration must lie between 4.0 and 6.0.
    const double recorded = Seconds((paused - recording) + (ended - resumed));
    std::printf("recorded %.2f s; the process was gone %.2f s after the end click\n", recorded,
                Seconds(gone - ended));

    ExpectRecording(640, 480, recorded);
}

TEST_F(ToolbarProgramTest, HotkeysRunAFullScreenRecordingInChineseWithTheToolbarAwayWhileRecording) {
    // Without a settings file the capture covers the whole screen, which the file's size later
    // checks as 1280 x 720.
    StartProgram("1");  // no settings file: the whole screen
    ASSERT_TRUE(WaitFor([&] { return screen->Viewable("App") || !program.Running(); }))
        << Read(home + "/stderr");
    ASSERT_TRUE(program.Running()) << Read(home + "/stderr");
    Shoot("program-idle-zh");
    ASSERT_TRUE(Key("F8"));
    WaitThroughTipAndCountDown("zh");
    const auto recording = Clock::now();
    // The toolbar hides once recording starts, and the check 2 s later shows it stays hidden.
    EXPECT_TRUE(WaitFor([&] { return !screen->Viewable("App"); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(screen->Viewable("App"));
    Shoot("program-recording-zh");

    ASSERT_TRUE(Key("F9"));  // pause: the toolbar comes back
    const auto paused = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return screen->Viewable("App"); }));
    Shoot("program-paused-zh");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(Key("F9"));  // resume: away again
    const auto resumed = Clock::now();
    EXPECT_TRUE(WaitFor([&] { return !screen->Viewable("App"); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(Key("F10"));
    const auto ended = Clock::now();
    EXPECT_EQ(Finish(), 1) << Read(home + "/stderr");
    // The same sum as the clicking test: from the count-down's end to the pause, plus from the
    // resume to the end key.
    const double recorded = Seconds((paused - recording) + (ended - resumed));

    ExpectRecording(1280, 720, recorded);
}

TEST_F(ToolbarProgramTest, ClosingBeforeAnyRecordingEndsWithOneAndWritesNoFile) {
    StartProgram("0");
    std::optional<Found> toolbar = WaitForToolbar();
    ASSERT_TRUE(toolbar) << program.ExitCode() << Read(home + "/stderr");
    // The close button at (365, 16); the program still ends with 1 but leaves no video file, since
    // nothing was recorded.
    ASSERT_TRUE(Click(*toolbar, 365, 16));  // close
    EXPECT_EQ(Finish(), 1) << Read(home + "/stderr");
    EXPECT_FALSE(fs::exists(home + "/out.mp4"));
}

TEST_F(ToolbarProgramTest, CtrlCWhileRecordingFinishesTheFileAndEndsWithOne) {
    StartProgram("0");
    ASSERT_TRUE(WaitFor([&] { return screen->Viewable("App") || !program.Running(); }))
        << Read(home + "/stderr");
    ASSERT_TRUE(Key("F8"));
    WaitThroughTipAndCountDown("en-signal");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // An interrupt after about 2 s of recording must still give a file ffprobe can read, holding
    // both streams and over a second of media, and the exit code 1.
    program.Send(SIGINT);
    EXPECT_EQ(Finish(), 1) << Read(home + "/stderr");
    std::optional<Probe> probe = ProbeVideo(home + "/out.mp4");
    ASSERT_TRUE(probe) << "the file was left without its index";
    EXPECT_EQ(probe->codecs, "h264,aac");
    EXPECT_GT(probe->duration, 1.0);
}

}  // namespace
}  // namespace vistrel
