#pragma once

// Top-level windows: a native X window per object, its messages in the numbering the recorder's
// windows were written against, a cairo backbuffer repainted by dirty rectangles and a paint
// manager built from an XML layout. All of it lives on the UI thread, except PostMessage.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/Controls.h"
#include "platform/toolkit/DialogBuilder.h"
#include "platform/toolkit/PaintManager.h"
#include "platform/toolkit/TimerHeap.h"

typedef struct _cairo_surface cairo_surface_t;
union _XEvent;

namespace platform::toolkit {

class Desktop;
class ToolTipWindow;
class WindowShadow;
using HWND = unsigned long;  // the X window id; 0 is none

class CWindowWnd : public IPaintHost {
  public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    virtual std::string GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const { return 0; }

    // Creates the native window (hidden unless `style` has WS_VISIBLE) and sends it WM_CREATE.
    // `parent` is the owner (popups); exStyle WS_EX_TOOLWINDOW makes an unmanaged window.
    bool Create(HWND parent, const std::wstring& title, DWORD style, DWORD exStyle);
    HWND GetHWND() const { return hwnd_; }
    operator HWND() const { return hwnd_; }

    // Shows (mapping, raising, taking the focus when asked) or hides (unmaps).
    void ShowWindow(bool show = true, bool takeFocus = true);
    bool IsWindowVisible() const { return mapped_; }
    void CenterWindow();
    // Sends WM_CLOSE; its default handling destroys the window.
    void Close();
    void DestroyWindow();
    void SetIcon(int resourceId);
    void MoveWindow(const RECT& screenRect, bool repaint = true);
    RECT GetWindowRect() const { return rect_; }
    void ResizeClient(int cx, int cy);
    void SetTitle(const std::wstring& title);

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // SendMessage to the toolkit window `hwnd`; 0 when there is none (any more).
    static LRESULT SendMessageTo(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // From any thread: runs HandleMessage on the UI thread later, unless the window is gone by then.
    static bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetTimer(UINT id, UINT elapseMs);
    void KillTimer(UINT id);

    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // After WM_DESTROY, when the native window is gone; windows that own themselves delete here.
    virtual void OnFinalMessage(HWND) {}

    // IPaintHost
    void InvalidateRect(const RECT& rect) override;
    void SetCursor(int cursorId) override;
    void Minimize() override;
    // Undoes Minimize: the window is mapped again where it was. Nothing when it is not minimised.
    void Restore();
    bool IsMinimized() const { return minimized_; }
    RECT DesktopRect() const override;
    EventLoop* Loop() const override;

    // Paints the dirty part now (the loop calls this once per burst of invalidations). The window
    // gets WM_PAINT first, so it can still change its own size.
    void PaintNow();
    // Puts the whole backbuffer on the screen again as it is, without painting (a measure of the
    // cost of one full update; benchmarks compare partial repaints with it).
    void PresentWholeBuffer();

  protected:
    virtual CPaintManagerUI* PaintManager() { return nullptr; }
    // A transparent window is cut to its painted pixels. A window that knows where they can be
    // lists those rectangles (window coordinates) and only they are looked at; false: anywhere.
    virtual bool ShapeAreas(std::vector<RECT>* areas) {
        (void)areas;
        return false;
    }

  private:
    friend class Desktop;
    void OnXEvent(const _XEvent& event);
    void EnsureBackbuffer();
    void ReleaseBackbuffer();
    void UpdateShape();
    // Keeps the layout's shadow (when it has one and a compositor runs) with the window.
    void FollowShadow();
    void AddDirty(RECT rect);
    void BeginOwnMove(POINT rootPoint);
    // Tooltips: after half a second over a control with a tooltip, a small window shows it.
    void TrackToolTip(POINT rootPoint);
    void HideToolTip();

    HWND hwnd_ = 0;
    HWND owner_ = 0;
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    bool mapped_ = false;
    bool minimized_ = false;
    RECT rect_;  // screen rectangle
    // A few separate dirty rectangles, so small changes far apart (a frame's corners) are not
    // repainted as the whole window between them.
    std::vector<RECT> dirty_;
    bool paintPosted_ = false;
    struct Backbuffer;
    std::unique_ptr<Backbuffer> buffer_;
    std::vector<uint8_t> lastShape_;  // run list of the last shape sent
    bool shapeSent_ = false;
    std::map<UINT, TimerId> timers_;
    bool moving_ = false;
    POINT moveOffset_;
    int cursor_ = -1;
    TimerId tipTimer_ = 0;
    CControlUI* tipFor_ = nullptr;  // compared only, never followed: the hot control may be gone
    std::unique_ptr<ToolTipWindow> tip_;
    bool wantsShadow_ = false;  // decided when the window is shown
    std::unique_ptr<WindowShadow> shadow_;
};

// The recorder's window base: the window's paint manager filled from an XML layout resource on
// WM_CREATE, notifications to Notify, the frameless behaviour of every window.
class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
  public:
    CPaintManagerUI m_pm;

    virtual int GetLayoutId() const = 0;
    virtual std::string GetResourceType() const { return "XML"; }
    // Called once the control tree is attached.
    virtual void InitWindow() {}
    void Notify(TNotifyUI& msg) override { (void)msg; }
    CControlUI* CreateControl(const char*) override { return nullptr; }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Messages of the window's own (WM_USER and up, timers); `handled` false passes them on.
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnClose(UINT, WPARAM, LPARAM, bool& handled) {
        handled = false;
        return 0;
    }
    virtual LRESULT OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
        handled = false;
        return 0;
    }
    virtual LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, bool& handled) {
        handled = true;
        return HTCLIENT;
    }
    virtual LRESULT OnNcCalcSize(UINT, WPARAM, LPARAM, bool& handled) {
        handled = true;
        return 0;
    }
    virtual LRESULT OnNcPaint(UINT, WPARAM, LPARAM, bool& handled) {
        handled = true;
        return 0;
    }
    virtual LRESULT OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
        handled = true;
        return wParam ? 0 : 1;
    }

  protected:
    // Builds the tree from the layout resource with `callback` for the tags that are not standard.
    bool OpenLayout(IDialogBuilderCallback* callback);
    CPaintManagerUI* PaintManager() override { return &m_pm; }
};

}  // namespace platform::toolkit
