#pragma once

// The window under a point of the screen, as the area picker sees it: the deepest viewable
// InputOutput window whose rectangle holds the point, found from the root down, topmost first at
// every level. InputOnly and unmapped windows, and one window named by the caller (the picker
// itself, which covers the screen), are looked through. Under a reparenting window manager the
// walk goes through the manager's frame into the client.
//
// Every level costs three round trips however many windows there are: the tree, the geometry of
// all children asked together, then the attributes of those that hold the point.

#include <vector>

struct _XDisplay;

namespace platform::x11 {

struct WindowUnderPoint {
    unsigned long window = 0;  // the root when no window holds the point
    int depth = 0;             // levels below the root
    // The window's interior (its X border left out) in root coordinates.
    int left = 0, top = 0, right = 0, bottom = 0;
};

class WindowFinder {
  public:
    // Works on `display` (the caller's connection, used on the caller's thread only).
    explicit WindowFinder(_XDisplay* display);

    // The window under (x, y) (root coordinates), looking through `skip` (0: none). A window
    // destroyed during the walk ends it at the last window still there. False only when the root
    // itself cannot be read.
    bool Find(int x, int y, unsigned long skip, WindowUnderPoint* out);

  private:
    // A child's place in its parent: outer corner, interior size, X border.
    struct Box {
        int x = 0, y = 0, width = 0, height = 0, border = 0;
    };
    // One child asked about: the sequence numbers of its requests and, once known, its place.
    struct Pending {
        unsigned long window;
        unsigned int request, attributes;
        Box box;
    };
    _XDisplay* display_;
    std::vector<Pending> pending_;  // reused, so a warm lookup allocates nothing of ours
};

}  // namespace platform::x11
