#pragma once

// The base of the toolbar's drop-down popups: built once from its layout, shown under its toolbar
// button (or centred without one), hidden as soon as it loses the focus.

#include <cstdint>

#include "platform/toolkit/Window.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"

namespace vistrel::ui {

// Where a popup of `size` opens for an owner window at `owner` (screen coordinates) on a screen of
// `screen`: under `anchor` (owner-relative; null for none), right-aligned with it when it would run
// off the right edge, above the owner when it would run off the bottom, and moved inside the
// screen when it still leaves it; centred without an anchor.
platform::toolkit::POINT PlacePopup(const platform::toolkit::RECT& owner, platform::toolkit::SIZE size,
                                    platform::toolkit::SIZE screen, const platform::toolkit::RECT* anchor);

class Popup : public platform::toolkit::WindowImplBase {
  public:
    Popup(platform::toolkit::HWND owner, uint16_t layoutId) : owner_(owner), layoutId_(layoutId) {}

    std::string GetWindowClassName() const override { return "Popup"; }
    platform::toolkit::UINT GetClassStyle() const override { return 11; }
    int GetLayoutId() const override { return layoutId_; }
    platform::toolkit::CControlUI* CreateControl(const char* tag) override {
        return custom_.CreateControl(tag);
    }

    // Creates the window (hidden); the owner calls it once.
    bool CreatePopup();
    void SetAnchor(platform::toolkit::CControlUI* anchor) { anchor_ = anchor; }
    platform::toolkit::CControlUI* GetAnchor() const { return anchor_; }
    virtual void Show();
    virtual void Hide();
    // Hide when shown, else Show; the click whose press closed the popup does not reopen it.
    void Toggle();
    bool IsShown() const { return shown_; }

    platform::toolkit::LRESULT HandleMessage(platform::toolkit::UINT msg, platform::toolkit::WPARAM wParam,
                                             platform::toolkit::LPARAM lParam) override;

  protected:
    // The control `name` of the layout as the interface `kind` ("Option", "List", ...), or null.
    template <typename T>
    T* FindAs(const char* name, const char* kind) {
        platform::toolkit::CControlUI* c = m_pm.FindControl(name);
        return c ? static_cast<T*>(c->GetInterface(kind)) : nullptr;
    }

    platform::toolkit::HWND owner_;
    uint16_t layoutId_;
    platform::toolkit::CControlUI* anchor_ = nullptr;
    bool shown_ = false;

  private:
    CDialogBuilderCallbackEx custom_;
    uint64_t hiddenByPress_ = UINT64_MAX;  // the press that took the focus away, if it did
};

}  // namespace vistrel::ui
