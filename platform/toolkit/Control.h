#pragma once

// The base of every control of a layout: position, fixed size, visibility, colours, background
// image, border and text, the events it receives from its paint manager and its painting.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/Attributes.h"
#include "platform/toolkit/UiTypes.h"

typedef struct _cairo cairo_t;

namespace platform::toolkit {

class CPaintManagerUI;
class CControlUI;

enum EventType {
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_SETCURSOR,
    UIEVENT_KEYDOWN,
    UIEVENT_CHAR,
    UIEVENT_TIMER,
    UIEVENT_SCROLLWHEEL,  // wParam: +120 a notch up, -120 down (as a signed value)
};

struct TEventUI {
    EventType Type;
    CControlUI* pSender = nullptr;
    POINT ptMouse;
    WPARAM wParam = 0;  // key events: the virtual-key code; UIEVENT_CHAR: the character
    LPARAM lParam = 0;
};

struct TNotifyUI {
    std::string sType;  // "click", "selectchanged", "valuechanged", "itemselect"
    CControlUI* pSender = nullptr;
    WPARAM wParam = 0;  // "itemselect": the row index
    LPARAM lParam = 0;
};

class INotifyUI {
  public:
    virtual void Notify(TNotifyUI& msg) = 0;

  protected:
    ~INotifyUI() = default;
};

class CControlUI {
  public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual std::string_view GetClass() const { return "ControlUI"; }
    // The control as the interface `name` ("Control", "Label", "Container", ...), or null.
    virtual void* GetInterface(std::string_view name);

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    virtual const std::wstring& GetText() const { return text_; }
    virtual void SetText(const std::wstring& text);
    // The text in UTF-8 for drawing; converted again only after the text changed.
    const std::string& GetTextUtf8() const;
    const std::wstring& GetToolTip() const { return tooltip_; }
    void SetToolTip(const std::wstring& tip) { tooltip_ = tip; }
    const std::wstring& GetUserData() const { return userData_; }
    void SetUserData(const std::wstring& data) { userData_ = data; }

    CPaintManagerUI* GetManager() const { return manager_; }
    CControlUI* GetParent() const { return parent_; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

    const RECT& GetPos() const { return pos_; }
    virtual void SetPos(RECT rect);
    int GetFixedWidth() const { return fixed_.cx; }
    int GetFixedHeight() const { return fixed_.cy; }
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);
    int GetFixedXY_X() const { return floatPos_.left; }
    int GetFixedXY_Y() const { return floatPos_.top; }
    // Float controls sit at `floatPos` relative to the parent's top-left.
    bool IsFloat() const { return float_; }
    void SetFloat(bool f) { float_ = f; }
    const RECT& GetFloatPos() const { return floatPos_; }
    void SetFloatPos(RECT r);
    // Moves a float control to `r` (relative to its parent) at once, repainting only where it was
    // and where it is, not the whole parent as a new layout would.
    void MoveFloat(RECT r);
    const RECT& GetPadding() const { return padding_; }
    void SetPadding(RECT r) { padding_ = r; }
    // The size the parent layout should give (fixed size; 0 = take what is left).
    virtual SIZE EstimateSize(SIZE available);

    bool IsVisible() const { return visible_ && internVisible_; }
    virtual void SetVisible(bool visible);
    virtual void SetInternVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool IsMouseEnabled() const { return mouseEnabled_; }
    void SetMouseEnabled(bool e) { mouseEnabled_ = e; }
    bool IsFocused() const { return focused_; }
    void SetFocus();
    // Whether clicks give this control the keyboard focus.
    virtual bool WantsFocus() const { return false; }

    uint32_t GetBkColor() const { return bkColor_; }
    void SetBkColor(uint32_t c);
    const std::string& GetBkImage() const { return bkImage_; }
    void SetBkImage(const std::string& description);
    int GetBorderSize() const { return borderSize_; }
    void SetBorderSize(int size);
    uint32_t GetBorderColor() const { return borderColor_; }
    void SetBorderColor(uint32_t c);
    void SetFocusBorderColor(uint32_t c);
    void SetBorderRound(SIZE s);

    // The layout's attribute; unknown names are ignored.
    virtual void SetAttribute(std::string_view name, std::string_view value);

    // The visible control at `point`, deepest first, that takes the mouse.
    virtual CControlUI* FindControlAt(POINT point);
    virtual CControlUI* FindControlByName(std::string_view name);

    virtual void DoEvent(TEventUI& event);
    // Paints the part of the control inside `dirty`.
    virtual void DoPaint(cairo_t* cr, const RECT& dirty);
    virtual void PaintBkColor(cairo_t* cr);
    virtual void PaintBkImage(cairo_t* cr);
    virtual void PaintStatusImage(cairo_t* cr) { (void)cr; }
    virtual void PaintText(cairo_t* cr) { (void)cr; }
    virtual void PaintBorder(cairo_t* cr);

    void Invalidate();
    // The parent must lay its children out again (size or visibility changed).
    void NeedParentUpdate();
    // Draws an image description into `rect` (the control's rectangle when empty); false when it
    // names nothing that can be found.
    bool DrawImage(cairo_t* cr, const std::string& description, const RECT& rect = RECT{});

  protected:
    void Notify(std::string type, WPARAM wParam = 0, LPARAM lParam = 0);

    CPaintManagerUI* manager_ = nullptr;
    CControlUI* parent_ = nullptr;
    std::string name_;
    std::wstring text_;
    mutable std::wstring utf8Of_;  // the text `textUtf8_` was made from
    mutable std::string textUtf8_;
    std::wstring tooltip_;
    std::wstring userData_;
    RECT pos_;
    SIZE fixed_;
    bool float_ = false;
    RECT floatPos_;
    RECT padding_;
    bool visible_ = true;
    bool internVisible_ = true;
    bool enabled_ = true;
    bool mouseEnabled_ = true;
    bool focused_ = false;
    uint32_t bkColor_ = 0;
    std::string bkImage_;
    int borderSize_ = 0;
    uint32_t borderColor_ = 0;
    uint32_t focusBorderColor_ = 0;
    SIZE borderRound_;

    friend class CPaintManagerUI;
};

}  // namespace platform::toolkit
