#pragma once

// A stand-in for the UI facade until its real class lands: it takes the calls the entry makes
// (construct, bind, initialise), so every start-up step runs and logs today. It shows nothing.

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

}  // namespace vistrel
