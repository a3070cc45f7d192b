/*
 * Describes each layout the program builds from its resources as a LayoutCase keyed by resource
 * id. Each case holds the size the layout declares, the controls its windows look up, and the
 * texts they set in Chinese and English. AddGeneratedContent adds what the windows create in code
 * for some layouts, such as list rows, style tiles, check images, and slider and progress values,
 * so a rendered picture matches the running window. FillTexts sets a case's texts in one language.
 */
#pragma once

// The program's layouts as the tests show them: size, the controls the windows look up, the texts
// in both languages, and what the windows add by code.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/Utf8.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/PaintManager.h"
#include "vistrel/ui/CheckBoxButton.h"

namespace vistrel::ui {
using namespace platform::toolkit;

// One control's text in UTF-8, in Chinese and English; the control is looked up by this name.
struct Text {
    const char* control;
    const char* zh;
    const char* en;
};

// id is the resource the layout is built from, size is the initial size it must declare, names
// lists controls that must exist, and texts are set on controls by name.
struct LayoutCase {
    int id;
    SIZE size;
    std::vector<const char*> names;  // controls the windows look up
    std::vector<Text> texts;
};

// Shared by layouts 173 and 200; index 0 is Chinese and 1 is English, and the <c ...> tag is
// colour markup inside the text.
inline const char* kTip[2] = {"按 <c #ef444b>Ctrl Alt F7</c> 结束录制",
                              "Press <c #ef444b>Ctrl Alt F7</c> end recording"};

inline std::vector<LayoutCase> Cases() {
    // Builds a new vector on each call.
    return {
        {169,
         {384, 96},
         {"timer", "minbtn", "closeBtn", "captureBtn", "startBtn", "endBtn", "audioBtn", "cameraBtn",
          "settingBtn"},
         {{"timer", "00:00:00", "00:00:00"}}},
        {170,
         {164, 172},
         {"captureMic", "capturePla", "filterMic", "wc", "wcCaption", "filterMicCaption"},
         {{"filterMicCaption", "降噪麦克风, 默认 0.4", "Denoise mic, default 0.4"},
          {"wcCaption", "0.40", "0.40"}}},
        {171,
         {1280, 720},
         {"container", "captureArea", "dragBtn", "toolBar", "captureSize"},
         {{"captureSize", "左: 100, 上: 100, 宽: 400, 高: 300", "L: 100, T: 100, Width: 400, Height: 300"}}},
        {172,
         {120, 256},
         {"captureDropDownList", "all", "custom"},
         {{"all", "全屏区域", "Screen"}, {"custom", "自定义区域", "Custom"}}},
        {173, {218, 256}, {"tipsLabel", "countDownLabel"}, {{"tipsLabel", kTip[0], kTip[1]}}},
        {174,
         {1280, 720},
         {"desktopImage", "desktopMask", "desktopMaskBorder", "magnifier", "tips", "captureSize", "toolBar"},
         {{"tips", "选择颜色区域或者拖拽出一片区域", "Select the colored area or drag a area"},
          {"captureSize", "左: 0, 上: 0, 宽: 1280, 高: 720", "L: 0, T: 0, Width: 1280, Height: 720"}}},
        {175,
         {388, 400},
         {"bottomLine", "tab", "pointStylePanel", "pressStylePanel", "shapeStylePanel", "qualityPanel",
          "hotkeyPanel", "hotkeyCaptionPanel", "saveBtn", "closeBtn", "pointNone", "pressNone", "shapeNone",
          "mouseSettingTabPanel", "captureSettingTabPanel", "hotkeySettingTabPanel"},
         {{"mouseSettingTab", "鼠标设置", "Mouse"},
          {"captureSettingTab", "捕获设置", "Capture"},
          {"hotkeySettingTab", "热键设置", "Hotkey"},
          {"pointStyle", "鼠标指针", "Mouse pointer"},
          {"pressStyle", "鼠标按下光圈", "Mouse aperture pressed"},
          {"shapeStyle", "鼠标光圈", "Mouse aperture"},
          {"qualityCaption", "质量设置", "Quality setting"},
          {"saveBtn", "保存设置", "Save setting"}}},
        {189, {250, 64}, {"taskName", "progressCaption", "progress"}, {}},
        {191,
         {144, 114},
         {"captureCamera", "onlyCaptureCamera", "testCamera", "deviceList"},
         {{"captureCameraCaption", "捕获摄像头", "Capture camera"},
          {"onlyCaptureCameraCaption", "只采集摄像头", "Only capture camera"},
          {"testCamera", "测试摄像头", "Test camera"}}},
        {192,
         {250, 64},
         {"container", "tipsLabel"},
         {{"tipsLabel", "请选择摄像头设备", "Please select a camera device"}}},
        {200, {218, 256}, {"tipsLabel"}, {{"tipsLabel", kTip[0], kTip[1]}}},
    };
}

// What the windows add by code, so the pictures look as the user will see them.
inline void AddGeneratedContent(int id, CPaintManagerUI& pm, bool zh) {
    // Makes a row label with the given text and background image; the 40 px left text padding
    // leaves room for the icon, which the callers place at x 4..28 or 12..28.
    auto label = [](const std::string& text, const char* image) {
        auto* l = new CLabelUI;
        l->SetText(platform::text::Utf8ToWide(text));
        l->SetAttribute("textpadding", "40,8,12,8");
        l->SetAttribute("textcolor", "#FF333333");
        l->SetAttribute("mouse", "false");
        l->SetBkImage(image);
        return l;
    };
    // Layout 172 gets five resolution rows, the first three with image 138 and the other two with
    // 137, then a History row; row 0 is selected.
    if (id == 172) {
        auto* list = static_cast<CListUI*>(pm.FindControl("captureDropDownList"));
        const char* sizes[] = {"1920x1080", "1366x768", "1280x720", "1024x768", "800x600"};
        for (int i = 0; i < 5; ++i) {
            auto* row = new CListContainerElementUI;
            row->SetFixedHeight(32);
            row->Add(label(sizes[i], i < 3 ? "res='138' restype='PNG' source='0,0,24,24' dest='4,4,28,28'"
                                           : "res='137' restype='PNG' source='0,0,24,24' dest='4,4,28,28'"));
            list->Add(row);
        }
        auto* row = new CListContainerElementUI;
        row->SetFixedHeight(32);
        row->Add(label(zh ? "历史记录" : "History",
                       "res='143' restype='PNG' source='0,0,16,16' dest='12,8,28,24'"));
        list->Add(row);
        list->SelectItem(0);
    } else if (id == 175) {
        const char* panels[] = {"pointStylePanel", "pressStylePanel", "shapeStylePanel"};
        // Each panel gets 12 tiles from its own run of 12 image ids, computed as id = first + (i %
        // 4) * 3 + i / 4. For the point panel, tile 0 is 101, tile 1 is 104, tile 4 is 102 and
        // tile 11 is 112. i % 4 gives steps of 0, 3, 6 and 9 and i / 4 adds 0..2, so each id from
        // first to first+11 appears once.
        const int first[] = {101, 113, 125};
        for (int p = 0; p < 3; ++p) {
            auto* panel = static_cast<CContainerUI*>(pm.FindControl(panels[p]));
            for (int i = 0; i < 12; ++i) {
                auto* b = new CButtonUI;
                b->SetFixedWidth(76);
                b->SetFixedHeight(76);
                b->SetBorderSize(2);
                // Tile 0 gets a visible border; the others' border colour has alpha 0.
                b->SetBorderColor(i == 0 ? 0xFF0093F3 : 0x00FFFFFF);
                b->SetBkColor(0xFFD4D7E1);
                b->SetHotBkColor(0xFFC4C8D6);
                char d[64];
                // A three-digit id leaves the description well under 64 bytes.
                std::snprintf(d, sizeof d, "res='%d' restype='PNG'", first[p] + (i % 4) * 3 + i / 4);
                b->SetNormalImage(d);
                panel->Add(b);
            }
        }
    } else if (id == 191) {
        auto* list = static_cast<CListUI*>(pm.FindControl("deviceList"));
        auto* row = new CListContainerElementUI;
        row->SetFixedHeight(32);
        auto* l = new CLabelUI;
        l->SetText(zh ? L"找不到设备" : L"No devices");
        l->SetAttribute("textcolor", "#FF555555");
        l->SetAttribute("textpadding", "12,0,12,0");
        row->Add(l);
        list->Add(row);
        pm.SetClientSize(SIZE{144, 166});
    } else if (id == 170) {
        // The casts rely on the layout building these controls as CheckBoxButton.
        auto* mic = static_cast<CheckBoxButton*>(pm.FindControl("captureMic"));
        auto* pla = static_cast<CheckBoxButton*>(pm.FindControl("capturePla"));
        mic->SetUncheckedImage("res='160' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
        mic->SetCheckedImage("res='165' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
        pla->SetUncheckedImage("res='162' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
        pla->SetCheckedImage("res='166' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
        for (auto* b : {mic, pla}) {
            b->SetUncheckedBorderColor(0xFFD4D7E1);
            b->SetCheckedBorderColor(0xFF666666);
        }
        // The microphone is checked and playback is not; denoise is selected and the slider is at
        // 40, matching the "0.40" caption text.
        mic->SetChecked(true);
        pla->SetChecked(false);
        static_cast<COptionUI*>(pm.FindControl("filterMic"))->Selected(true);
        static_cast<CSliderUI*>(pm.FindControl("wc"))->SetValue(40);
    } else if (id == 189) {
        // The progress is at 40, with its caption "40%".
        pm.FindControl("taskName")->SetText(zh ? L"正在生成" : L"Generating");
        static_cast<CProgressUI*>(pm.FindControl("progress"))->SetValue(40);
        pm.FindControl("progressCaption")->SetText(L"40%");
    }
}

// Fills the texts of `c` in one language.
inline void FillTexts(const LayoutCase& c, CPaintManagerUI& pm, bool zh) {
    // Controls that are not found are skipped, not reported.
    for (const Text& t : c.texts)
        if (CControlUI* control = pm.FindControl(t.control))
            control->SetText(platform::text::Utf8ToWide(zh ? t.zh : t.en));
}

}  // namespace vistrel::ui
