// The paint manager without a display: layouts built from text, rendered to surfaces, driven with
// window messages.

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/DialogBuilder.h"
#include "platform/toolkit/PaintManager.h"
#include "platform/toolkit/tests/ToolkitTestSupport.h"

namespace platform::toolkit {
namespace {

using testing::PixelAt;

// Owns a surface from RenderToSurface and destroys it at the end of its scope. Calling it returns
// the pixel at x, y through PixelAt.
struct Surface {
    cairo_surface_t* s;
    explicit Surface(cairo_surface_t* surface) : s(surface) {}
    ~Surface() { cairo_surface_destroy(s); }
    uint32_t operator()(int x, int y) const { return PixelAt(s, x, y); }
};

// A 12 × 12 red picture as resource ("PNG", 7), the one test table.
class ToolkitTest : public ::testing::Test {
  protected:
    // Resource 7 is a solid red 12 × 12 PNG. Resource 8 has size 0: it can be found but holds no
    // picture. The table is set on the CPaintManagerUI class, not on `pm`, so TearDown must clear
    // it. `table_` points into `entries_`, which points into `red_` and `empty_`, so those members
    // must outlive its use.
    void SetUp() override {
        red_ = testing::SolidPng(12, 12, 0xFFFF0000);
        entries_ = {resources::Resource{"PNG", 7, red_.data(), red_.size()},
                    resources::Resource{"PNG", 8, empty_, 0}};
        table_ = resources::Table{entries_.data(), entries_.size()};
        CPaintManagerUI::SetResourceTable(&table_);
    }
    void TearDown() override { CPaintManagerUI::SetResourceTable(nullptr); }

    // Builds `xml`, attaches it and lays it out at the layout's size.
    CControlUI* Build(const std::string& xml, IDialogBuilderCallback* callback = nullptr) {
        // Returns null when the XML does not build. Otherwise the client size is set to the
        // layout's own size. Each notification is recorded as type:name:wParam, so tests can
        // compare the whole sequence.
        CControlUI* root = CDialogBuilder::CreateFromXml(xml, callback, &pm);
        if (!root) return nullptr;
        pm.AttachDialog(root);
        pm.SetClientSize(pm.GetInitSize());
        pm.AddNotifierTarget([this](TNotifyUI& n) {
            notes.push_back(n.sType + ":" + n.pSender->GetName() + ":" + std::to_string(n.wParam));
        });
        return root;
    }
    void Message(UINT msg, POINT p) {
        // Feeds the message straight to the paint manager, with the point packed into lParam.
        // Whether it was handled, and the result, are ignored.
        LRESULT r;
        pm.MessageHandler(msg, 0, MakePointParam(p), r);
    }
    void Click(POINT p) {
        // A move comes before the press, as with a real pointer, so the control under the point
        // becomes the hot one first.
        Message(WM_MOUSEMOVE, p);
        Message(WM_LBUTTONDOWN, p);
        Message(WM_LBUTTONUP, p);
    }

    CPaintManagerUI pm;
    std::vector<std::string> notes;
    std::vector<uint8_t> red_;
    // One byte, so resource 8 has a real pointer even though its size is 0.
    unsigned char empty_[1] = {0};
    std::vector<resources::Resource> entries_;
    resources::Table table_{};
};

TEST_F(ToolkitTest, WindowAttributesAndFontsAreRead) {
    ASSERT_TRUE(Build(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="384,96" caption="0,0,0,32" bktrans="true" showshadow="true" shadowimage="res='158'" shadowcorner="6,6,6,6">
  <Font id="0" name="微软雅黑" size="12" bold="false"/>
  <Font id="1" name="Arial" size="15" bold="true"/>
  <VerticalLayout name="root"/>
</Window>)"));
    EXPECT_EQ(pm.GetInitSize().cx, 384);
    EXPECT_EQ(pm.GetInitSize().cy, 96);
    EXPECT_EQ(pm.GetCaptionRect().bottom, 32);
    // bktrans makes the window layered.
    EXPECT_TRUE(pm.IsLayered());
    EXPECT_TRUE(pm.ShowsShadow());
    EXPECT_EQ(pm.GetFont(1).name, "Arial");
    EXPECT_TRUE(pm.GetFont(1).bold);
    EXPECT_EQ(pm.GetFont(0).size, 12);
    EXPECT_EQ(pm.GetFont(42).name, "微软雅黑");  // unknown ids get the first font
    EXPECT_EQ(pm.FindControl("root"), pm.GetRoot());
}

TEST_F(ToolkitTest, LayoutsPlaceTheirChildren) {
    ASSERT_TRUE(Build(R"(<Window size="200,100">
  <VerticalLayout name="v" inset="10,10,10,10" childpadding="5">
    <HorizontalLayout name="h" height="30" childpadding="4">
      <Control name="a" width="20"/><Control name="b"/><Control name="c" width="40" padding="2,3,4,5"/>
    </HorizontalLayout>
    <Control name="rest"/>
    <Control name="f" float="true" pos="150,0,190,20"/>
    <TileLayout name="t" height="20" columns="2"><Control name="t0" height="20"/><Control name="t1" height="20"/></TileLayout>
  </VerticalLayout>
</Window>)"));
    // Positions are read after an explicit layout pass.
    pm.UpdateLayoutIfNeeded();
    auto pos = [&](const char* n) { return pm.FindControl(n)->GetPos(); };
    EXPECT_EQ(pos("h"), (RECT{10, 10, 190, 40}));
    EXPECT_EQ(pos("a"), (RECT{10, 10, 30, 40}));
    // b shares what a, c (with its padding) and the two child paddings leave: 180 - 20 - 46 - 8.
    EXPECT_EQ(pos("b"), (RECT{34, 10, 140, 40}));
    // After another 4 of child padding comes 144. c's left padding of 2 puts it at 146, and its
    // width of 40 ends it at 186. The right padding of 4 reaches 190. Top and bottom padding give
    // 10 + 3 and 40 − 5.
    EXPECT_EQ(pos("c"), (RECT{146, 13, 186, 35}));
    // The inner height is 80. h takes 30 and t takes 20, plus two paddings of 5 between the three
    // children in the flow, which leaves 20 for rest, at 45..65. The floating f takes no space in
    // the flow.
    EXPECT_EQ(pos("rest"), (RECT{10, 45, 190, 65}));
    EXPECT_EQ(pos("f"), (RECT{150, 0, 190, 20}));
    EXPECT_EQ(pos("t"), (RECT{10, 70, 190, 90}));
    // Two columns split 180 into 90 each, so the second column starts at 10 + 90.
    EXPECT_EQ(pos("t1"), (RECT{100, 70, 190, 90}));
}

TEST_F(ToolkitTest, BackgroundsBordersAndImagesLandWhereTheySay) {
    ASSERT_TRUE(Build(R"(<Window size="100,60">
  <Container bkcolor="#FF0000FF">
    <Control name="bordered" float="true" pos="10,10,40,40" bkcolor="#FF00FF00" bordersize="2" bordercolor="0xFFFFFFFF"/>
    <Control name="img" float="true" pos="50,10,90,50" bkimage="res='7' restype='png' dest='4,4,16,16'"/>
    <Control name="missing" float="true" pos="50,50,60,60" bkimage="res='99' restype='PNG'"/>
    <Control name="empty" float="true" pos="60,50,70,60" bkimage="res='8'"/>
  </Container>
</Window>)"));
    Surface s(pm.RenderToSurface());
    EXPECT_EQ(s(0, 0), 0xFF0000FFu);
    // The border is drawn inside the control's rectangle. Columns 10 and 11 are border, 12 is
    // background, and 39 is the last column before right = 40.
    EXPECT_EQ(s(10, 10), 0xFFFFFFFFu);  // border, inside the rectangle
    EXPECT_EQ(s(11, 25), 0xFFFFFFFFu);
    EXPECT_EQ(s(12, 25), 0xFF00FF00u);  // past the 2-px border: the background
    EXPECT_EQ(s(39, 39), 0xFFFFFFFFu);
    // dest is relative to the control: 50 + 4 = 54 to 66, and 10 + 4 = 14 to 26. So 65,25 is the
    // last red pixel, and 53,13 and 66,26 show the container's blue.
    EXPECT_EQ(s(53, 13), 0xFF0000FFu);  // image starts at dest 4,4
    EXPECT_EQ(s(54, 14), 0xFFFF0000u);
    EXPECT_EQ(s(65, 25), 0xFFFF0000u);
    EXPECT_EQ(s(66, 26), 0xFF0000FFu);
    EXPECT_EQ(s(55, 55), 0xFF0000FFu);  // a missing or empty resource draws nothing
    EXPECT_EQ(s(65, 55), 0xFF0000FFu);
}

TEST_F(ToolkitTest, NineSliceStretchesCornersAndKeepsTheHole) {
    // A 12 × 12 picture: red with a green 4-px frame, so the slices are told apart.
    cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
    cairo_t* cr = cairo_create(pic);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 4, 4, 4, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    pm.AddImage("pic", pic, 12, 12, true);
    cairo_surface_destroy(pic);
    ASSERT_TRUE(Build(R"(<Window size="100,100">
  <Container>
    <Control name="full" float="true" pos="0,0,40,40" bkimage="file='pic' corner='4,4,4,4'"/>
    <Control name="holed" float="true" pos="50,0,90,40" bkimage="file='pic' scale9='4,4,4,4' hole='true'"/>
    <Control name="part" float="true" pos="0,50,24,74" bkimage="file='pic' source='4,4,8,8'"/>
  </Container>
</Window>)"));
    Surface s(pm.RenderToSurface());
    // With 4-px corners on a 40-px control, the centre slice fills 4..36. Pixel 35 is still
    // centre, and pixel 36 falls in the corner again.
    EXPECT_EQ(s(1, 1), 0xFF00FF00u);   // corner kept at its size
    EXPECT_EQ(s(3, 20), 0xFF00FF00u);  // left edge stretched, 4 px wide
    EXPECT_EQ(s(4, 20), 0xFFFF0000u);  // centre stretched over 32 px
    EXPECT_EQ(s(35, 35), 0xFFFF0000u);
    EXPECT_EQ(s(36, 36), 0xFF00FF00u);
    EXPECT_EQ(s(52, 20), 0xFF00FF00u);  // frame of the holed one
    // The holed control's centre spans 54..86 and is left undrawn. Nothing else paints there, so
    // the pixel stays fully transparent.
    EXPECT_EQ(s(70, 20), 0u);           // the hole shows what is below (nothing)
    // source 4,4,8,8 picks just the red centre, which is stretched over the whole 24 × 24 control.
    EXPECT_EQ(s(12, 62), 0xFFFF0000u);  // only the source part, stretched
    EXPECT_EQ(s(0, 50), 0xFFFF0000u);
}

TEST_F(ToolkitTest, AButtonClickNotifiesOnceAndHoverPaintsItsHotColour) {
    ASSERT_TRUE(Build(R"(<Window size="100,50">
  <HorizontalLayout>
    <Button name="ok" width="50" bkcolor="#FF111111" hotbkcolor="#FF222222" text="OK"/>
    <Button name="off" width="50" enabled="false"/>
  </HorizontalLayout>
</Window>)"));
    {
        Surface s(pm.RenderToSurface());
        EXPECT_EQ(s(2, 2), 0xFF111111u);
    }
    // Hovering makes the button hot, so the next render uses hotbkcolor.
    Message(WM_MOUSEMOVE, POINT{10, 10});
    {
        Surface s(pm.RenderToSurface());
        EXPECT_EQ(s(2, 2), 0xFF222222u);
    }
    Message(WM_LBUTTONDOWN, POINT{10, 10});
    Message(WM_LBUTTONUP, POINT{10, 10});
    // x 60 is on the disabled button, so it gets no click.
    Click(POINT{60, 10});  // disabled: nothing
    Message(WM_LBUTTONDOWN, POINT{10, 10});
    // The press is on ok, but the release is over the other button, so no click is reported.
    Message(WM_MOUSEMOVE, POINT{70, 10});  // released outside: no click
    Message(WM_LBUTTONUP, POINT{70, 10});
    // Of all the presses above, only the first full click on ok produces a note.
    EXPECT_EQ(notes, (std::vector<std::string>{"click:ok:0"}));
    // Leaving clears the hot state, and the normal background comes back.
    Message(WM_MOUSELEAVE, POINT{});
    Surface s(pm.RenderToSurface());
    EXPECT_EQ(s(2, 2), 0xFF111111u);
}

TEST_F(ToolkitTest, SelectionsNotifyAsClicksDoButSliderValuesSetByCodeDoNot) {
    ASSERT_TRUE(Build(R"(<Window size="200,200">
  <VerticalLayout>
    <HorizontalLayout height="20"><Option name="o1" width="50" group="g"/><Option name="o2" width="50" group="g"/></HorizontalLayout>
    <Slider name="s" height="20" min="0" max="100" value="10" thumbsize="10,10"/>
    <List name="list" height="60">
      <ListContainerElement name="r0" height="20"/><ListContainerElement name="r1" height="20"/>
    </List>
  </VerticalLayout>
</Window>)"));
    auto* o1 = static_cast<COptionUI*>(pm.FindControl("o1"));
    auto* o2 = static_cast<COptionUI*>(pm.FindControl("o2"));
    auto* slider = static_cast<CSliderUI*>(pm.FindControl("s"));
    auto* list = static_cast<CListUI*>(pm.FindControl("list"));
    // Selecting by code notifies, as the first note shows. Clicking o2 then notifies o2's
    // selection and o1's deselection, in that order, before the click itself.
    o1->Selected(true);
    Click(POINT{60, 10});
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_FALSE(o1->IsSelected());
    slider->SetValue(50);
    EXPECT_EQ(slider->GetValue(), 50);
    // Values past max are clamped: 500 becomes 100. Neither SetValue call adds a note.
    slider->SetValue(500);
    EXPECT_EQ(slider->GetValue(), 100);
    list->SelectItem(1);
    // Only SelectItem(1) adds a note. Clearing with -1 and the out-of-range 7 add none, and after
    // 7 the selection is still -1.
    list->SelectItem(-1);
    EXPECT_EQ(list->GetCurSel(), -1);
    list->SelectItem(7);
    // Rows start at y 40, below the 20-px option row and the 20-px slider.
    Click(POINT{10, 45});  // row 0 of the list (rows start at y 40)
    EXPECT_EQ(list->GetCurSel(), 0);
    // A drag on the slider ends in one "valuechanged".
    Message(WM_LBUTTONDOWN, POINT{5, 30});
    Message(WM_MOUSEMOVE, POINT{100, 30});
    Message(WM_LBUTTONUP, POINT{100, 30});
    EXPECT_EQ(slider->GetValue(), 50);
    EXPECT_EQ(notes, (std::vector<std::string>{"selectchanged:o1:0", "selectchanged:o2:0",
                                               "selectchanged:o1:0", "click:o2:0", "itemselect:list:1",
                                               "itemselect:list:0", "valuechanged:s:0"}));
}

TEST_F(ToolkitTest, ColourMarkupAndWrappedTextRender) {
    // In XML the markup is written with `&lt;` and `&gt;`, so the label receives the `<c>` tags as
    // text and colours the run.
    ASSERT_TRUE(Build(R"(<Window size="120,60">
  <Font id="0" name="Arial" size="15"/>
  <VerticalLayout bkcolor="#FF000000">
    <Label name="tip" showhtml="true" wordbreak="true" textcolor="#FFFFFFFF" text="&lt;c #FF1744&gt;XXXXXX&lt;/c&gt; then more words to wrap"/>
  </VerticalLayout>
</Window>)"));
    Surface s(pm.RenderToSurface());
    int red = 0, white = 0, lowRows = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t p = s(x, y);
            // Counted as red: a high red channel with a low green one. This catches the
            // anti-aliased pixels of the red run.
            if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60) ++red;
            if ((p & 0xFFFFFF) == 0xFFFFFF) {
                ++white;
                if (y > 32) ++lowRows;
            }
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 20);
    // The label is 120 px wide, so the words cannot fit on one line. Any white pixel below y 32
    // shows that a second line was drawn.
    EXPECT_GT(lowRows, 0) << "the text did not wrap to a second line";
}

}  // namespace
}  // namespace platform::toolkit
