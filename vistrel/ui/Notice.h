#pragma once

// What the notice windows share: a borderless, topmost tool window built from its layout, centred
// on the screen and visible from the start, that frees itself once its window is gone.

#include <string>

#include "platform/toolkit/Window.h"

namespace vistrel::ui {

class Notice : public platform::toolkit::WindowImplBase {
  public:
    Notice(int layoutId, std::string windowClass) : layoutId_(layoutId), class_(std::move(windowClass)) {}
    std::string GetWindowClassName() const override { return class_; }
    int GetLayoutId() const override { return layoutId_; }
    void OnFinalMessage(platform::toolkit::HWND) override { delete this; }

  protected:
    // Creates the window (style 0x90000000: a visible popup; extended 0x88: topmost tool window) and
    // centres it. Called at the end of the derived constructor, so InitWindow sees the whole object.
    void Open(platform::toolkit::HWND owner, const std::wstring& title);
    ~Notice() override = default;

  private:
    int layoutId_;
    std::string class_;
};

// The progress window put up while the recording is finished; it shows its layout as built.
class GeneratingWin final : public Notice {
  public:
    GeneratingWin();
};

}  // namespace vistrel::ui
