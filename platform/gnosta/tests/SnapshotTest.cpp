/*
 * Tests the kSnapScreen command under a virtual X server. The root background is set to a known
 * colour, and sampled pixels of the snapshot must be that colour with alpha 0xFF. With no display
 * the entry must give a null record.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gnosta/GnostaLayout.h"
#include "platform/x11/testing/XvfbFixture.h"
// Last: its macros (None, Bool) clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

// The command takes no arguments; the record comes back in r[0], and the caller frees its pixels
// and then the record.
GnostaSnapshot* Snap() {
    void* p[10] = {};
    int64_t v[10] = {};
    void* r[10] = {};
    FWGnostaFunction(gnosta::kSnapScreen, p, v, r);
    return static_cast<GnostaSnapshot*>(r[0]);
}

class Snapshot : public platform::x11::testing::XvfbTest {};

TEST_F(Snapshot, TheRootWindowWithItsColourOpaque) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, 0x336699);
    XClearWindow(display, root);
    // XSync makes sure the clear has reached the server before the library's own connection reads
    // the window.
    XSync(display, False);

    GnostaSnapshot* record = Snap();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 1280);
    EXPECT_EQ(record->height, 720);
    ASSERT_NE(record->pixels, nullptr);
    // A step of 997 samples pixels spread over many rows and columns instead of checking all of
    // them.
    for (int i = 0; i < record->width * record->height; i += 997)
        ASSERT_EQ(record->pixels[i], 0xFF336699u) << i;
    std::free(record->pixels);
    std::free(record);
    XCloseDisplay(display);
}

TEST(SnapshotWithoutDisplay, GivesNoRecord) {
    platform::x11::testing::ScopedDisplay none("");
    EXPECT_EQ(Snap(), nullptr);
}

}  // namespace
