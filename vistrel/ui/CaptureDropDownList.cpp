#include "vistrel/ui/CaptureDropDownList.h"

#include <cstdio>

#include "platform/text/Utf8.h"
#include "vistrel/engine/Language.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr int kRowHeight = 32;
constexpr int kWideIcon = 138, kSquareIcon = 137, kHistoryIcon = 143;

CListContainerElementUI* Row(const std::wstring& text, const std::string& image) {
    auto* label = new CLabelUI;
    label->SetText(text);
    label->SetAttribute("textpadding", "40,8,12,8");
    label->SetAttribute("textcolor", "#FF333333");
    label->SetFont(0);
    label->SetMouseEnabled(false);  // the row takes the click
    label->SetBkImage(image);
    auto* row = new CListContainerElementUI;
    row->SetFixedHeight(kRowHeight);
    row->Add(label);
    return row;
}
}  // namespace

CaptureDropDownList::CaptureDropDownList(HWND owner) : Popup(owner, kLayoutId) {}

int CaptureDropDownList::IconFor(Size size) {
    return float(size.width) / float(size.height) == 1.3333334f ? kSquareIcon : kWideIcon;
}

void CaptureDropDownList::InitWindow() {
    const bool zh = UiIsChinese();
    if (CControlUI* custom = m_pm.FindControl("custom")) custom->SetText(zh ? L"自定义区域" : L"Custom");
    if (CControlUI* all = m_pm.FindControl("all")) all->SetText(zh ? L"全屏区域" : L"Screen");
    CControlUI* list = m_pm.FindControl("captureDropDownList");
    list_ = list ? static_cast<CListUI*>(list->GetInterface("List")) : nullptr;
    if (list_) {
        char image[128];
        for (const Size& size : kSizes) {
            char text[32];
            std::snprintf(text, sizeof text, "%dx%d", size.width, size.height);
            std::snprintf(image, sizeof image, "res='%d' restype='PNG' source='0,0,24,24' dest='4,4,28,28'",
                          IconFor(size));
            list_->Add(Row(platform::text::Utf8ToWide(text), image));
        }
        std::snprintf(image, sizeof image, "res='%d' restype='PNG' source='0,0,16,16' dest='12,8,28,24'",
                      kHistoryIcon);
        list_->Add(Row(zh ? L"历史记录" : L"History", image));
    }
    ResizeClient(kWidth, kHeight);
}

void CaptureDropDownList::Notify(TNotifyUI& msg) {
    if (msg.sType != "itemselect") return;
    int row = int(msg.wParam);
    if (row == kCustomRow) {
        // Not a preset: the selection is not kept, so "Custom" can be chosen again at once.
        if (list_) list_->SelectItem(-1);
        PostMessage(owner_, WM_USER + 4);
    } else if (bus_) {
        bus_->dispatch<action::ChooseAreaPreset>(&row);
    }
    Hide();
}

}  // namespace vistrel::ui
