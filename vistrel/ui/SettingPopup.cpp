#include "vistrel/ui/SettingPopup.h"

#include <cstdio>
#include <iterator>

#include "vistrel/engine/CursorOverlay.h"
#include "vistrel/engine/InputManager.h"
#include "vistrel/engine/Language.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {

constexpr uint16_t kLayout = 175;
constexpr uint32_t kMarkedBorder = 0xFF0093F3;
constexpr uint32_t kPlainBorder = 0x00FFFFFF;
constexpr uint32_t kButtonBk = 0xFFD4D7E1;
constexpr uint32_t kHotBk = 0xFFC4C8D6;
constexpr uint32_t kTextColor = 0xFF333333;
constexpr int kStyleCount = 12;
constexpr int kHotkeyRows = 3;

struct Texts {
    const wchar_t* zh;
    const wchar_t* en;
};

constexpr Texts kQualityTexts[] = {{L"无损", L"Lossless"}, {L"高清", L"High"}, {L"标准", L"Standard"}};
constexpr Texts kHotkeyTexts[] = {
    {L"开始录制", L"Start"}, {L"暂停/继续录制", L"Pause/Resume"}, {L"结束录制", L"End"}};
constexpr struct {
    const char* control;
    Texts text;
} kControlTexts[] = {
    {"mouseSettingTab", {L"鼠标设置", L"Mouse"}},
    {"captureSettingTab", {L"捕获设置", L"Capture"}},
    {"hotkeySettingTab", {L"热键设置", L"Hotkey"}},
    {"pointStyle", {L"鼠标指针", L"Mouse pointer"}},
    {"pressStyle", {L"鼠标按下光圈", L"Mouse aperture pressed"}},
    {"shapeStyle", {L"鼠标光圈", L"Mouse aperture"}},
    {"qualityCaption", {L"质量设置", L"Quality setting"}},
    {"saveBtn", {L"保存设置", L"Save setting"}},
};

CButtonUI* NewTileButton(int width, int height) {
    auto* b = new CButtonUI;
    b->SetFixedWidth(width);
    b->SetFixedHeight(height);
    b->SetBorderSize(2);
    b->SetBorderColor(kPlainBorder);
    b->SetBkColor(kButtonBk);
    b->SetHotBkColor(kHotBk);
    return b;
}

}  // namespace

SettingPopup::SettingPopup(HWND owner) : SettingPopup(owner, ActionBus::instance()) {}

SettingPopup::SettingPopup(HWND owner, ActionBus& bus)
    : Popup(owner, kLayout), bus_(bus), zh_(UiIsChinese()) {}

void SettingPopup::InitWindow() {
    bottomLine_ = m_pm.FindControl("bottomLine");
    tabs_ = FindAs<CContainerUI>("tab", "Container");
    pointPanel_ = FindAs<CContainerUI>("pointStylePanel", "Container");
    pressPanel_ = FindAs<CContainerUI>("pressStylePanel", "Container");
    shapePanel_ = FindAs<CContainerUI>("shapeStylePanel", "Container");
    qualityPanel_ = FindAs<CContainerUI>("qualityPanel", "Container");
    hotkeyPanel_ = FindAs<CContainerUI>("hotkeyPanel", "Container");
    hotkeyCaptionPanel_ = FindAs<CContainerUI>("hotkeyCaptionPanel", "Container");
    pointNone_ = m_pm.FindControl("pointNone");
    pressNone_ = m_pm.FindControl("pressNone");
    shapeNone_ = m_pm.FindControl("shapeNone");

    FillStylePanel(pointPanel_, &pointStyleImage);
    FillStylePanel(pressPanel_, &pressStyleImage);
    FillStylePanel(shapePanel_, &shapeStyleImage);
    AddQualityButtons();
    AddHotkeyRows();
    SetTexts();
}

void SettingPopup::FillStylePanel(CContainerUI* panel, int (*image)(int)) {
    if (!panel) return;
    for (int i = 0; i < kStyleCount; ++i) {
        CButtonUI* b = NewTileButton(76, 76);
        char description[40];
        std::snprintf(description, sizeof description, "res='%d' restype='PNG'", image(i));
        b->SetNormalImage(description);
        panel->Add(b);
    }
}

void SettingPopup::AddQualityButtons() {
    if (!qualityPanel_) return;
    for (const Texts& t : kQualityTexts) {
        CButtonUI* b = NewTileButton(344, 48);
        b->SetFont(0);
        b->SetTextColor(kTextColor);
        b->SetText(zh_ ? t.zh : t.en);
        qualityPanel_->Add(b);
    }
}

void SettingPopup::AddHotkeyRows() {
    if (!hotkeyPanel_ || !hotkeyCaptionPanel_) return;
    for (int i = 0; i < kHotkeyRows; ++i) {
        auto* caption = new CLabelUI;
        caption->SetFixedWidth(120);
        caption->SetFixedHeight(32);
        caption->SetFont(0);
        caption->SetTextColor(kTextColor);
        caption->SetText(zh_ ? kHotkeyTexts[i].zh : kHotkeyTexts[i].en);
        hotkeyCaptionPanel_->Add(caption);

        auto* field = new HotKeyInput;
        field->SetBus(&bus_);
        field->SetFixedWidth(180);
        field->SetFixedHeight(32);
        field->SetBorderSize(1);
        field->SetBorderColor(0xFFBFCBD9);
        field->SetFocusBorderColor(0xFF0093F3);
        field->SetTextPadding(RECT{8, 6, 8, 6});
        field->SetFont(0);
        field->SetTextColor(kTextColor);
        field->SetUserData(std::to_wstring(i));
        hotkeyPanel_->Add(field);
        hotkeyFields_[i] = field;
    }
}

void SettingPopup::SetTexts() {
    for (const auto& entry : kControlTexts)
        if (CControlUI* c = m_pm.FindControl(entry.control)) c->SetText(zh_ ? entry.text.zh : entry.text.en);
}

void SettingPopup::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    CControlUI* sender = msg.pSender;
    const std::string& name = sender->GetName();
    if (name == "closeBtn") {
        Hide();
        return;
    }
    if (name == "saveBtn") {
        bus_.dispatch<action::SaveSettings>(nullptr);
        return;
    }
    CControlUI* parent = sender->GetParent();
    if (tabs_ && parent == tabs_) {
        SelectTab(tabs_->GetItemIndex(sender));
        return;
    }
    // The shape panel answers 13 and the press panel 14, whatever order the layout shows them in.
    const struct {
        CControlUI* none;
        CContainerUI* panel;
        int action;
    } lookup[] = {
        {pointNone_, pointPanel_, action::SetPointStyle},
        {pressNone_, pressPanel_, action::SetPressStyle},
        {shapeNone_, shapePanel_, action::SetShapeStyle},
        {nullptr, qualityPanel_, action::SetQuality},
    };
    for (const auto& entry : lookup) {
        if (entry.none && sender == entry.none) return Dispatch(entry.action, -1);
        if (entry.panel && parent == entry.panel)
            return Dispatch(entry.action, entry.panel->GetItemIndex(sender));
    }
}

void SettingPopup::Dispatch(int action, int value) {
    bus_.dispatch(action, &value);
}

void SettingPopup::SelectTab(int n) {
    if (n == tab_ || !tabs_) return;
    CControlUI* tab = tabs_->GetItemAt(n);
    CControlUI* old = tabs_->GetItemAt(tab_);
    if (!tab || !old) return;
    previousTab_ = tab_;
    tab_ = n;
    m_pm.UpdateLayoutIfNeeded();
    if (bottomLine_) {
        const RECT& line = bottomLine_->GetFloatPos();
        const int left = tab->GetPos().left - tabs_->GetPos().left;
        bottomLine_->SetFloatPos(RECT{left, line.top, left + tab->GetFixedWidth(), line.bottom});
    }
    if (CControlUI* panel = m_pm.FindControl(old->GetName() + "Panel")) panel->SetVisible(false);
    if (CControlUI* panel = m_pm.FindControl(tab->GetName() + "Panel")) panel->SetVisible(true);
}

void SettingPopup::MarkItem(Mark& mark, CContainerUI* items, CControlUI* none, int n) {
    if (n == mark.current) return;
    mark.previous = mark.current;
    mark.current = n;
    CControlUI* chosen = n < 0 ? none : (items ? items->GetItemAt(n) : nullptr);
    if (mark.marked) mark.marked->SetBorderColor(kPlainBorder);
    if (chosen) chosen->SetBorderColor(kMarkedBorder);
    mark.marked = chosen;
}

void SettingPopup::SetPointStyle(int index) {
    MarkItem(point_, pointPanel_, pointNone_, index);
}

void SettingPopup::SetShapeStyle(int index) {
    MarkItem(shape_, shapePanel_, shapeNone_, index);
}

void SettingPopup::SetPressStyle(int index) {
    MarkItem(press_, pressPanel_, pressNone_, index);
}

void SettingPopup::SetQuality(int index) {
    MarkItem(quality_, qualityPanel_, nullptr, index);
}

void SettingPopup::SetHotkey(const HotkeyBinding& binding) {
    if (binding.action < 0 || binding.action >= kHotkeyRows || !hotkeyFields_[binding.action]) return;
    hotkeyFields_[binding.action]->SetText(hotkeyDisplayText(binding.keycode));
}

std::wstring SettingPopup::HotkeyText(int action) const {
    if (action < 0 || action >= kHotkeyRows || !hotkeyFields_[action]) return {};
    return hotkeyFields_[action]->GetText();
}

void SettingPopup::Hide() {
    bus_.dispatch<action::EnableHotkeys>(nullptr);
    Popup::Hide();
    // A field that kept the focus would show it at the next opening while the hotkeys are live, so
    // a key typed there would both rebind and fire: the next key needs a click on a field first.
    m_pm.SetFocus(nullptr);
}

}  // namespace vistrel::ui
