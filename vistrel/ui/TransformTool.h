#pragma once

// The red frame around the capture area: nine 12-px handles resize it, bands along screen edges
// resize it where the handles are hard to reach, and every resize is sent to the store as the new
// capture rectangle (the frame itself follows when the store answers).

#include <array>
#include <cstdint>

#include "platform/toolkit/Controls.h"
#include "vistrel/engine/ActionBus.h"

namespace vistrel::ui {

class TransformTool : public platform::toolkit::CContainerUI {
  public:
    static constexpr int kHandleSize = 12;
    static constexpr int kMinimumSize = 200;
    static constexpr int kBracketLength = 100;
    static constexpr int kEdgeReach = 20;  // a frame this close to a screen edge gets a band there

    std::string_view GetClass() const override { return "TransformTool"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(platform::toolkit::TEventUI& event) override;
    void PaintBorder(cairo_t* cr) override;

    platform::toolkit::RECT HandleRect(int handle) const;
    // The pixels of the eight corner-bracket strokes, as painted.
    std::array<platform::toolkit::RECT, 8> BracketBoxes() const;
    // Recolours the brackets (and the handles' frames), repainting only them: the frame blinks
    // this way without redrawing the area between its corners.
    void SetBracketColor(uint32_t argb);
    // The cursor for `point` (IDC_*); remembers the handle it found.
    int HitTest(platform::toolkit::POINT point);
    int ActiveHandle() const { return activeHandle_; }
    // Places the frame around the capture rectangle `inner` (window coordinates).
    void SetOuterRect(const platform::toolkit::RECT& inner);
    platform::toolkit::RECT GetInnerRect() const;
    bool IsCaptured() const { return captured_; }
    // Tests give their own bus; the program's is the default.
    void SetBus(ActionBus* bus) { bus_ = bus; }

  private:
    platform::toolkit::RECT Desktop() const;
    void Drag(platform::toolkit::POINT point);
    void PostCaptureRect(const platform::toolkit::RECT& inner);

    int activeHandle_ = 4;
    bool captured_ = false;
    platform::toolkit::POINT last_;
    ActionBus* bus_ = &ActionBus::instance();
};

}  // namespace vistrel::ui
