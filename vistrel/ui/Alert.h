#pragma once

// A self-closing toast for the engine's messages: centred on the screen, sized once to its text,
// gone after its lifetime or at a click (which first runs its callback, when it has one).

#include <functional>
#include <string>
#include <vector>

#include "vistrel/ui/Notice.h"

namespace vistrel::ui {

class Alert final : public Notice {
  public:
    // A tick of 0 counts as 1000 ms (the lifetime is divided by it).
    Alert(int tickMs, int lifetimeMs, const std::wstring& text, std::function<void()> callback);

    // Every alert that is open, oldest first.
    static const std::vector<Alert*>& OpenAlerts();

    int TickMs() const { return tickMs_; }
    int RemainingMs() const { return remaining_; }
    const std::wstring& Text() const { return text_; }
    bool Sized() const { return sized_; }

    void InitWindow() override;
    platform::toolkit::LRESULT HandleMessage(platform::toolkit::UINT msg, platform::toolkit::WPARAM wParam,
                                             platform::toolkit::LPARAM lParam) override;
    void OnFinalMessage(platform::toolkit::HWND hwnd) override;

  private:
    void SizeToLabel();
    // Stops the timer, hides and destroys the window; this object is gone afterwards.
    void CloseAlert();

    int tickMs_;
    int lifetimeMs_;
    int remaining_;
    std::wstring text_;
    std::function<void()> callback_;
    bool sized_ = false;
};

}  // namespace vistrel::ui
