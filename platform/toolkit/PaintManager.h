#pragma once

// One window's control tree: it lays the tree out, paints it, routes mouse and key messages to the
// controls as events, keeps the window's images and fonts and tells the notifiers what happened.
// It knows nothing of X: a window (or a test) hosts it and gets its invalidations and cursors.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/toolkit/Control.h"
#include "platform/toolkit/Painting.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::resources {
struct Table;
}

namespace platform::toolkit {

class EventLoop;
class CContainerUI;

// What the paint manager needs of its window.
class IPaintHost {
  public:
    virtual void InvalidateRect(const RECT& rect) = 0;
    virtual void SetCursor(int cursorId) = 0;
    virtual void Minimize() = 0;
    // Window-relative rectangle of the whole desktop (the screen), for controls that need it.
    virtual RECT DesktopRect() const = 0;
    virtual EventLoop* Loop() const = 0;

  protected:
    ~IPaintHost() = default;
};

class CPaintManagerUI {
  public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Where image descriptions with `res` find their bytes: the program's own resources.
    static void SetResourceTable(const resources::Table* table);
    static const resources::Table* GetResourceTable();

    void Init(IPaintHost* host);
    IPaintHost* GetHost() const { return host_; }
    // Takes ownership of the tree.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root_; }
    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    CControlUI* FindControl(std::string_view name) const;
    CControlUI* FindControl(POINT point) const;

    // The window's size (from the layout's Window element) and other window attributes.
    SIZE GetInitSize() const { return initSize_; }
    void SetInitSize(SIZE s) { initSize_ = s; }
    RECT GetCaptionRect() const { return caption_; }
    void SetCaptionRect(RECT r) { caption_ = r; }
    bool IsLayered() const { return layered_; }
    void SetLayered(bool b) { layered_ = b; }
    void SetShadow(bool show, std::string image, RECT corner);
    bool ShowsShadow() const { return showShadow_; }
    // The shadow's picture (null when it has none or it cannot be found) and its nine-slice margins.
    cairo_surface_t* GetShadowImage();
    RECT GetShadowCorner() const { return shadowCorner_; }
    // Lays the tree out for a client area of `size`.
    void SetClientSize(SIZE size);
    SIZE GetClientSize() const { return client_; }

    // Fonts by layout id; a text with no font or an unknown id uses the default font.
    void AddFont(int id, FontSpec font);
    const FontSpec& GetFont(int id) const;

    // Named images; the manager keeps a reference to `image` (cairo ARGB). Replacing a name drops
    // the old picture.
    void AddImage(const std::string& name, cairo_surface_t* image, int width, int height, bool alpha);
    void RemoveImage(const std::string& name);
    // The picture an image description names (a registered name or an embedded resource); null when
    // there is none. Resources are decoded once and kept.
    cairo_surface_t* GetImage(const ImageDescription& description);

    void AddNotifierTarget(std::function<void(TNotifyUI&)> callback);
    void SendNotify(CControlUI* control, std::string type, WPARAM wParam = 0, LPARAM lParam = 0);

    // Window messages: mouse (lParam = point), keys (wParam = virtual-key code), WM_CHAR, focus.
    // Returns true when the message was used.
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Paints the part `dirty` of the tree on `cr` (cleared to transparent first).
    void Paint(cairo_t* cr, const RECT& dirty);
    // Renders the whole tree into a new surface of the client size (tests and screenshots).
    cairo_surface_t* RenderToSurface();

    void Invalidate(const RECT& rect);
    void NeedUpdate() { needLayout_ = true; }
    void UpdateLayoutIfNeeded();

    CControlUI* GetFocus() const { return focus_; }
    void SetFocus(CControlUI* control);
    CControlUI* GetHot() const { return hot_; }
    CControlUI* GetCaptured() const { return captured_; }
    bool IsCaptured(const CControlUI* c) const { return captured_ == c; }
    void SetCursor(int cursorId);

    // Called by controls as they leave the tree.
    void ReapControl(CControlUI* control);
    // The desktop rectangle in the window's coordinates (the host's, or the client area).
    RECT DesktopRect() const;

  private:
    void SendEvent(CControlUI* control, EventType type, POINT point, WPARAM wParam = 0);

    IPaintHost* host_ = nullptr;
    CControlUI* root_ = nullptr;
    std::vector<INotifyUI*> notifiers_;
    std::vector<std::function<void(TNotifyUI&)>> callbacks_;
    std::map<int, FontSpec> fonts_;
    FontSpec defaultFont_;
    struct Image {
        cairo_surface_t* surface = nullptr;
        bool alpha = true;
    };
    std::map<std::string, Image, std::less<>> images_;
    std::map<std::pair<std::string, int>, cairo_surface_t*> resources_;
    SIZE initSize_;
    SIZE client_;
    RECT caption_;
    bool layered_ = false;
    bool showShadow_ = false;
    std::string shadowImage_;
    RECT shadowCorner_;
    bool needLayout_ = true;
    CControlUI* hot_ = nullptr;
    CControlUI* captured_ = nullptr;
    CControlUI* focus_ = nullptr;
};

}  // namespace platform::toolkit
