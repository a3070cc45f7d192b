/*
 * Declares the standard controls of the layout dialect as subclasses of CControlUI, in three lines
 * of inheritance: text controls (Label, then Button and Option, Progress and Slider, RichEdit),
 * containers (Container, then the vertical, horizontal and tile layouts) and the list built from
 * them. Each class reports its class name through GetClass and answers GetInterface by name. Each
 * takes the dialect's name/value attribute strings through SetAttribute. Containers hold their
 * children as raw pointers in `items_`, and each layout subclass overrides LayoutItems to choose
 * how those children are placed. A list is a vertical layout whose rows are horizontal containers;
 * the rows reach back to the list for its selection and colours.
 */
#pragma once

// The standard controls of the layout dialect: Label, Button, Option, Progress, Slider, RichEdit,
// Container, the vertical, horizontal and tile layouts, List and its rows.

#include <memory>
#include <vector>

#include "platform/toolkit/Control.h"
#include "platform/toolkit/Painting.h"

namespace platform::toolkit {

class CLabelUI : public CControlUI {
  public:
    CLabelUI();
    std::string_view GetClass() const override { return "LabelUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void SetText(const std::wstring& text) override;
    SIZE EstimateSize(SIZE available) override;
    void PaintText(cairo_t* cr) override;

    void SetTextColor(uint32_t c);
    uint32_t GetTextColor() const { return textColor_; }
    void SetDisabledTextColor(uint32_t c) { disabledTextColor_ = c; }
    void SetTextPadding(RECT r);
    void SetFont(int id);
    void SetTextStyle(UINT flags);
    UINT GetTextStyle() const { return textStyle_; }
    void SetShowHtml(bool html);
    void SetAutoCalcWidth(bool a);

  protected:
    uint32_t CurrentTextColor() const;
    // Used by default until SetTextColor is called; disabledTextColor_ is the separate value kept
    // for the disabled state.
    uint32_t textColor_ = 0xFF000000;
    uint32_t disabledTextColor_ = 0xFFA7A6AA;
    RECT textPadding_;
    // Stays -1 until SetFont gives a font id.
    int font_ = -1;
    // Win32 DrawText flags: by default text is centred vertically on a single line; SetTextStyle
    // replaces the whole set, so later flags must include these if they are still wanted.
    UINT textStyle_ = DT_VCENTER | DT_SINGLELINE;
    bool showHtml_ = false;
    bool autoCalcWidth_ = false;
};

// Extends the label with per-state images and hot colours; pointer events go through DoEvent, and
// a click is run through the virtual Activate so subclasses can change what a click does.
class CButtonUI : public CLabelUI {
  public:
    CButtonUI();
    std::string_view GetClass() const override { return "ButtonUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;
    void PaintStatusImage(cairo_t* cr) override;
    void PaintText(cairo_t* cr) override;

    void SetNormalImage(const std::string& d);
    const std::string& GetNormalImage() const { return normalImage_; }
    void SetHotImage(const std::string& d);
    void SetPushedImage(const std::string& d);
    void SetDisabledImage(const std::string& d);
    void SetHotBkColor(uint32_t c);
    void SetHotTextColor(uint32_t c);
    bool IsHot() const { return hot_; }
    // Runs the click: notifies "click".
    virtual void Activate();

  protected:
    std::string normalImage_, hotImage_, pushedImage_, disabledImage_;
    uint32_t hotBkColor_ = 0;
    uint32_t hotTextColor_ = 0;
    // Pointer-state flags; hot_ is exposed through IsHot.
    bool hot_ = false;
    bool pushed_ = false;
};

// A button whose Activate is overridden; the selected state and group name are kept here, and
// selectedImage_ is an extra image next to the button's state images.
class COptionUI : public CButtonUI {
  public:
    std::string_view GetClass() const override { return "OptionUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void PaintStatusImage(cairo_t* cr) override;
    void Activate() override;

    bool IsSelected() const { return selected_; }
    // Selecting notifies "selectchanged" (and unselects the others of its group).
    void Selected(bool selected);
    const std::string& GetGroup() const { return group_; }

  private:
    bool selected_ = false;
    // Options sharing this name form one group for the unselecting described on Selected.
    std::string group_;
    std::string selectedImage_;
};

class CProgressUI : public CLabelUI {
  public:
    std::string_view GetClass() const override { return "ProgressUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void PaintStatusImage(cairo_t* cr) override;

    int GetMinValue() const { return min_; }
    int GetMaxValue() const { return max_; }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    int GetValue() const { return value_; }
    // Sets the value (clamped to min..max) without notifying.
    void SetValue(int v);
    void SetForeImage(const std::string& d);

  protected:
    RECT ForeRect() const;
    // Defaults give a range of 0 to 100 starting at 0; SetValue clamps into whatever min_..max_
    // currently holds.
    int min_ = 0, max_ = 100, value_ = 0;
    std::string foreImage_;
};

// Adds a draggable thumb to the progress bar; DoEvent handles the pointer and ValueAt turns an x
// coordinate into a value within the inherited range.
class CSliderUI : public CProgressUI {
  public:
    std::string_view GetClass() const override { return "SliderUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;
    RECT GetThumbRect() const;

  private:
    int ValueAt(int x) const;
    // Thumb size in pixels, 10 by 10 unless an attribute changes it.
    SIZE thumb_{10, 10};
    std::string thumbImage_;
    // True between the press that starts a drag and its end, so moves update the value only while
    // it is set.
    bool dragging_ = false;
};

// A single-line text field.
class CRichEditUI : public CLabelUI {
  public:
    CRichEditUI();
    std::string_view GetClass() const override { return "RichEditUI"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(TEventUI& event) override;
    // Always true, so this field asks for keyboard focus, unlike the other controls declared here.
    bool WantsFocus() const override { return true; }
    void PaintBorder(cairo_t* cr) override;
    void SetReadOnly(bool r) { readOnly_ = r; }

  private:
    bool readOnly_ = false;
};

class CContainerUI : public CControlUI {
  public:
    // Declared because the container owns its children.
    ~CContainerUI() override;
    std::string_view GetClass() const override { return "ContainerUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void SetPos(RECT rect) override;
    void SetInternVisible(bool visible) override;
    CControlUI* FindControlAt(POINT point) override;
    CControlUI* FindControlByName(std::string_view name) override;
    void DoPaint(cairo_t* cr, const RECT& dirty) override;

    // Takes ownership.
    bool Add(CControlUI* control);
    bool Remove(CControlUI* control);
    void RemoveAll();
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    int GetCount() const { return int(items_.size()); }
    void SetInset(RECT r);
    const RECT& GetInset() const { return inset_; }
    void SetChildPadding(int p);
    // Vertical scrolling ("vscrollbar"): the wheel moves the content, a thin bar shows where it is.
    int GetScrollPos() const { return scrollY_; }
    int GetScrollRange() const { return scrollRange_; }
    void SetScrollPos(int y);
    void DoEvent(TEventUI& event) override;

  protected:
    // Lays the children out inside `inner` (rectangle minus inset).
    virtual void LayoutItems(const RECT& inner);
    void PlaceFloat(CControlUI* item);
    std::vector<CControlUI*> items_;
    RECT inset_;
    int childPadding_ = 0;
    // Scrolling state: vscroll_ switches it on, scrollY_ is the current offset returned by
    // GetScrollPos, scrollRange_ is returned by GetScrollRange.
    bool vscroll_ = false;
    int scrollY_ = 0;
    int scrollRange_ = 0;
};

class CVerticalLayoutUI : public CContainerUI {
  public:
    std::string_view GetClass() const override { return "VerticalLayoutUI"; }
    void* GetInterface(std::string_view name) override;

  protected:
    void LayoutItems(const RECT& inner) override;
};

class CHorizontalLayoutUI : public CContainerUI {
  public:
    std::string_view GetClass() const override { return "HorizontalLayoutUI"; }
    void* GetInterface(std::string_view name) override;

  protected:
    void LayoutItems(const RECT& inner) override;
};

class CTileLayoutUI : public CContainerUI {
  public:
    std::string_view GetClass() const override { return "TileLayoutUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    // Without a fixed height: as tall as its rows of fixed-height items.
    SIZE EstimateSize(SIZE available) override;

  protected:
    void LayoutItems(const RECT& inner) override;

  private:
    // Number of tile columns; one column until an attribute sets more.
    int columns_ = 1;
};

// Forward declaration needed because the row class below names CListUI (as friend and as Owner's
// return type) before CListUI is defined.
class CListUI;

// One row of a list: a horizontal container that selects itself when clicked.
class CListContainerElementUI : public CHorizontalLayoutUI {
  public:
    std::string_view GetClass() const override { return "ListContainerElementUI"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;
    CControlUI* FindControlAt(POINT point) override;
    bool IsSelected() const { return selected_; }

  private:
    // Lets CListUI set a row's private selected_ and hot_ flags directly.
    friend class CListUI;
    CListUI* Owner() const;
    bool selected_ = false;
    bool hot_ = false;
};

class CListUI : public CVerticalLayoutUI {
  public:
    std::string_view GetClass() const override { return "ListUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;

    // Selects row `index` and notifies "itemselect" with it; -1 (or any index without a row)
    // clears the selection and notifies nothing.
    bool SelectItem(int index);
    int GetCurSel() const { return current_; }
    uint32_t ItemBkColor() const { return itemBk_; }
    uint32_t ItemHotBkColor() const { return itemHotBk_; }
    uint32_t ItemSelectedBkColor() const { return itemSelectedBk_; }
    uint32_t ItemTextColor() const { return itemText_; }

  private:
    // -1 means no row is selected, matching what SelectItem does for -1 or an index without a row.
    int current_ = -1;
    // Row colours, all 0 until attributes set them; rows read them through the Item*Color getters.
    uint32_t itemBk_ = 0, itemHotBk_ = 0, itemSelectedBk_ = 0, itemText_ = 0;
};

}  // namespace platform::toolkit
