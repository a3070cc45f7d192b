#pragma once

// Stand-ins for the UI facade and the settings store until their real classes land: they take
// the calls the entry makes (construct, bind, initialise, the paths), so every start-up step runs
// and logs today. Neither shows anything nor records.

#include <string>

#include "vistrel/engine/ActionBus.h"

namespace platform::toolkit {
class EventLoop;
}

namespace vistrel {

class ViewWrapper : public IActionListener {
  public:
    // Where the real facade creates its windows on the loop.
    void init(platform::toolkit::EventLoop& loop) { loop_ = &loop; }
    void onAction(int, void*) override {}

  private:
    platform::toolkit::EventLoop* loop_ = nullptr;
};

class Store : public IActionListener {
  public:
    // Made on first use, never destroyed.
    static Store& instance() {
        static Store* store = new Store;
        return *store;
    }
    void setVideoPath(const std::wstring& path) { videoPath_ = path; }
    void setCameraPath(const std::wstring& path) { cameraPath_ = path; }
    void setSettingPath(const std::wstring& path) { settingPath_ = path; }
    const std::wstring& videoPath() const { return videoPath_; }
    // Where the real store applies its defaults and the settings file and sends the first notifications.
    void init() {}
    void onAction(int, void*) override {}

  private:
    Store() = default;
    std::wstring videoPath_, cameraPath_, settingPath_;
};

}  // namespace vistrel
