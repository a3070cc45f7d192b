// The capture button's drop-down in a real window: its rows in both languages, and what each
// choice sends where.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Utf8.h"
#include "vistrel/ui/CaptureDropDownList.h"
#include "vistrel/ui/tests/CaptureTestSupport.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::BusLog;
using testing::CaptureDesktopTest;

// Fixture for the drop-down tests, with helpers that reach into the popup's paint manager once
// CreatePopup has loaded its layout.
class DropDownTest : public CaptureDesktopTest {
  protected:
    // Looks the list up by its name and casts through its "List" interface, so a rename in the
    // layout makes FindControl return null here.
    CListUI* List(CaptureDropDownList& popup) {
        return static_cast<CListUI*>(popup.m_pm.FindControl("captureDropDownList")->GetInterface("List"));
    }
    // The label of row `i`.
    CControlUI* Label(CListUI* list, int i) {
        // Each row is a container whose first child is the label that carries the text and icon.
        return static_cast<CContainerUI*>(list->GetItemAt(i)->GetInterface("Container"))->GetItemAt(0);
    }
};

// Only an exact 4:3 ratio gets icon 137. 640x481 is about 1.3306 and 1280x1024 is 1.25, and both
// get 138, while 800x600 and 1600x1200 match 4:3 and get 137.
TEST(DropDownIconTest, TheSquareIconIsForFourToThreeInSinglePrecision) {
    struct Case {
        int w, h, icon;
    } cases[] = {{1920, 1080, 138}, {1366, 768, 138},  {1280, 720, 138},  {1024, 768, 137},
                 {800, 600, 137},   {1600, 1200, 137}, {1280, 1024, 138}, {640, 481, 138}};
    for (const Case& c : cases)
        EXPECT_EQ(CaptureDropDownList::IconFor({c.w, c.h}), c.icon) << c.w << "x" << c.h;
}

// The height of 256 is eight rows of 32 px each.
TEST_F(DropDownTest, EightRowsWithTheirTextsAndIconsInBothLanguagesAt120By256) {
    // The preset rows draw a 24-px image at (4,4)-(28,28); 138 is the wide icon and 137 the square
    // one.
    const std::string wide = "res='138' restype='PNG' source='0,0,24,24' dest='4,4,28,28'";
    const std::string square = "res='137' restype='PNG' source='0,0,24,24' dest='4,4,28,28'";
    for (int lang : {0, 1}) {
        SetUiLanguage(lang);
        // The popup is built after SetUiLanguage, so its rows take that language's texts.
        CaptureDropDownList popup(toolbar.GetHWND());
        ASSERT_TRUE(popup.CreatePopup());
        popup.Hide();
        EXPECT_EQ(popup.GetWindowRect().Width(), 120);
        EXPECT_EQ(popup.GetWindowRect().Height(), 256);
        CListUI* list = List(popup);
        // ASSERT rather than EXPECT, so the loop below never reads a row that is not there.
        ASSERT_EQ(list->GetCount(), 8);
        const std::vector<std::pair<std::string, std::string>> rows = {
            {lang ? "全屏区域" : "Screen", "res='182' restype='PNG' source='0,0,24,24' dest='4,4,28,28'"},
            {lang ? "自定义区域" : "Custom", "res='140' restype='PNG' source='0,0,24,24' dest='4,4,28,28'"},
            {"1920x1080", wide},
            {"1366x768", wide},
            {"1280x720", wide},
            {"1024x768", square},
            {"800x600", square},
            {lang ? "历史记录" : "History", "res='143' restype='PNG' source='0,0,16,16' dest='12,8,28,24'"},
        };
        // Every label must ignore the mouse and every row must be 32 px high; the mouse test below
        // counts on both to place its click.
        for (int i = 0; i < 8; ++i) {
            CControlUI* label = Label(list, i);
            EXPECT_EQ(platform::text::WideToUtf8(label->GetText()), rows[size_t(i)].first) << "row " << i;
            EXPECT_EQ(label->GetBkImage(), rows[size_t(i)].second) << "row " << i;
            EXPECT_FALSE(label->IsMouseEnabled()) << "row " << i;
            EXPECT_EQ(list->GetItemAt(i)->GetFixedHeight(), 32) << "row " << i;
        }
        // Every glyph of the texts is in the fonts.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(CRenderEngine::UnknownGlyphs(platform::text::WideToUtf8(Label(list, i)->GetText()),
                                                   popup.m_pm.GetFont(0)),
                      0);
    }
}

// Rows other than "Custom" send action 17 with the row index and keep it selected. "Custom" sends
// nothing on the bus, posts WM_USER + 4 to the toolbar and clears the selection.
TEST_F(DropDownTest, ARowChoosesAPresetExceptCustomWhichGoesToTheToolbarAndThePopupCloses) {
    BusLog recorder(bus);
    CaptureDropDownList popup(toolbar.GetHWND());
    ASSERT_TRUE(popup.CreatePopup());
    popup.SetBus(&bus);
    popup.Hide();
    struct Case {
        int row;
        std::vector<std::string> bus;
        std::vector<int> toolbar;
        int selection;
    } cases[] = {
        {0, {"17:0"}, {}, 0}, {1, {}, {4}, -1},     {2, {"17:2"}, {}, 2}, {3, {"17:3"}, {}, 3},
        {4, {"17:4"}, {}, 4}, {5, {"17:5"}, {}, 5}, {6, {"17:6"}, {}, 6}, {7, {"17:7"}, {}, 7},
        {1, {}, {4}, -1},  // "Custom" twice in a row: the selection was not kept, so it works again
    };
    // Both logs are cleared and the popup is shown again, so each case sees only its own effects.
    for (const Case& c : cases) {
        recorder.log.clear();
        toolbar.messages.clear();
        popup.Show();
        ASSERT_TRUE(popup.IsShown());
        List(popup)->SelectItem(c.row);  // what a click on the row does
        // The toolbar's message is posted rather than sent, so it only arrives once the loop runs.
        Settle(50);                      // the toolbar's message is posted
        EXPECT_EQ(recorder.log, c.bus) << "row " << c.row;
        EXPECT_EQ(toolbar.messages, c.toolbar) << "row " << c.row;
        EXPECT_EQ(List(popup)->GetCurSel(), c.selection) << "row " << c.row;
        EXPECT_FALSE(popup.IsShown()) << "row " << c.row;
        EXPECT_FALSE(popup.IsWindowVisible()) << "row " << c.row;
    }
}

TEST_F(DropDownTest, AClickOnARowWithTheMouseChoosesIt) {
    BusLog recorder(bus);
    // The popup is centred on the screen, not anchored to the toolbar: 580 = (1280 - 120) / 2 and
    // 232 = (720 - 256) / 2.
    toolbar.MoveWindow(RECT{100, 100, 484, 196});
    toolbar.ShowWindow(true, true);
    CaptureDropDownList popup(toolbar.GetHWND());
    ASSERT_TRUE(popup.CreatePopup());
    popup.SetBus(&bus);
    popup.Hide();
    popup.Show();  // no anchor: centred on the screen, (580, 232)
    ASSERT_EQ(popup.GetWindowRect(), (RECT{580, 232, 700, 488}));
    Settle();
    // Row 6 (800x600) is 32 px high, below the 1-px inset.
    ASSERT_TRUE(Xdotool({"mousemove", "620", std::to_string(232 + 1 + 6 * 32 + 16), "click", "1"}));
    // The click travels through the X server, so the test waits until the bus logs it.
    EXPECT_TRUE(RunUntil([&] { return !recorder.log.empty(); }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"17:6"}));
    EXPECT_FALSE(popup.IsShown());
}

TEST_F(DropDownTest, Screenshots) {
    for (int lang : {0, 1}) {
        SetUiLanguage(lang);
        CaptureDropDownList popup(toolbar.GetHWND());
        ASSERT_TRUE(popup.CreatePopup());
        popup.Show();
        // Clearing the selection leaves only the hover highlight in the pictures.
        List(popup)->SelectItem(-1);
        // 232 + 1 + 4 * 32 + 16 = 377 is the middle of row 4.
        ASSERT_TRUE(Xdotool({"mousemove", "620", std::to_string(232 + 1 + 4 * 32 + 16)}));  // row 4 hot
        Shoot(std::string("capture-dropdown-") + (lang ? "zh" : "en") + ".png");
    }
}

}  // namespace
}  // namespace vistrel::ui
