#pragma once

// The two notices before a recording starts: StopTips shows for three seconds how to end the
// recording, then CountDown shows the same tip and counts 3, 2, 1. Each tells its owner when done
// (StopTips with WM_USER+7, CountDown with WM_USER+6) and destroys itself.

#include <string>

#include "vistrel/ui/Notice.h"

namespace vistrel::ui {

class TimedTip : public Notice {
  public:
    static constexpr int kLifetimeMs = 3000;
    int RemainingMs() const { return remaining_; }
    platform::toolkit::LRESULT HandleCustomMessage(platform::toolkit::UINT msg,
                                                   platform::toolkit::WPARAM wParam,
                                                   platform::toolkit::LPARAM lParam, bool& handled) override;
    void InitWindow() override;

  protected:
    TimedTip(int layoutId, std::string windowClass, platform::toolkit::HWND owner, std::wstring text,
             platform::toolkit::UINT doneMessage);
    // Shows what a tick leaves (remaining time / tick); the tip goes once it is below 1.
    virtual void ShowCount(int count) { (void)count; }

    platform::toolkit::HWND owner_;
    std::wstring text_;

  private:
    void Tick();

    platform::toolkit::UINT doneMessage_;
    int tickMs_ = 1000;
    int remaining_ = kLifetimeMs;
};

class StopTips final : public TimedTip {
  public:
    StopTips(platform::toolkit::HWND owner, const std::wstring& text);
};

class CountDown final : public TimedTip {
  public:
    CountDown(platform::toolkit::HWND owner, const std::wstring& text);
    void InitWindow() override;

  protected:
    void ShowCount(int count) override;
};

}  // namespace vistrel::ui
