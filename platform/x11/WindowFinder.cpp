#include "platform/x11/WindowFinder.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::x11 {

namespace {
// Deeper than any real window tree; a guard against a tree changing under the walk forever.
constexpr int kMaxDepth = 64;
}  // namespace

WindowFinder::WindowFinder(Display* display) : display_(display) {}

bool WindowFinder::Find(int x, int y, unsigned long skip, WindowUnderPoint* out) {
    xcb_connection_t* c = XGetXCBConnection(display_);
    const xcb_window_t root = xcb_window_t(DefaultRootWindow(display_));
    // Replies that carry an error come back through the reply calls, never to Xlib's handler: a
    // window that is gone is simply not there.
    xcb_get_geometry_reply_t* rootGeometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
    if (!rootGeometry) return false;
    WindowUnderPoint current{root, 0, 0, 0, rootGeometry->width, rootGeometry->height};
    std::free(rootGeometry);

    int px = x, py = y;  // the point in the current window's coordinates
    WindowUnderPoint parent = current;
    while (current.depth < kMaxDepth) {
        // Children are clipped to their parent's interior: none can show on its border or beyond.
        if (px < 0 || py < 0 || px >= current.right - current.left || py >= current.bottom - current.top)
            break;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current.window), nullptr);
        if (!tree) {  // gone since it was chosen: the walk ends at its parent
            current = parent;
            break;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        pending_.clear();
        // The list runs bottom to top; ask about all of them at once, topmost first.
        for (int i = count - 1; i >= 0; --i) {
            if (children[i] == skip) continue;
            pending_.push_back(Pending{children[i], xcb_get_window_attributes(c, children[i]).sequence,
                                       xcb_get_geometry(c, children[i]).sequence});
        }
        std::free(tree);
        bool found = false;
        WindowUnderPoint next;
        int nextX = 0, nextY = 0;
        for (const Pending& p : pending_) {
            if (found) {
                xcb_discard_reply(c, p.attributes);
                xcb_discard_reply(c, p.geometry);
                continue;
            }
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, {p.attributes}, nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, {p.geometry}, nullptr);
            if (a && g && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
                a->map_state == XCB_MAP_STATE_VIEWABLE) {
                const int b = g->border_width;
                const int outerWidth = g->width + 2 * b, outerHeight = g->height + 2 * b;
                if (px >= g->x && py >= g->y && px < g->x + outerWidth && py < g->y + outerHeight) {
                    found = true;
                    const int left = current.left + g->x + b, top = current.top + g->y + b;
                    next = WindowUnderPoint{p.window, current.depth + 1, left,
                                            top,      left + g->width,   top + g->height};
                    nextX = px - g->x - b;
                    nextY = py - g->y - b;
                }
            }
            std::free(a);
            std::free(g);
        }
        if (!found) break;
        parent = current;
        current = next;
        px = nextX;
        py = nextY;
    }
    *out = current;
    return true;
}

}  // namespace platform::x11
