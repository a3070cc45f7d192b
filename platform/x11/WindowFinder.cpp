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
    const int screen = DefaultScreen(display_);
    WindowUnderPoint current{DefaultRootWindow(display_),    0, 0, 0, DisplayWidth(display_, screen),
                             DisplayHeight(display_, screen)};
    if (!c || current.right <= 0 || current.bottom <= 0) return false;

    int px = x, py = y;  // the point in the current window's coordinates
    WindowUnderPoint parent = current;
    while (current.depth < kMaxDepth) {
        // Children are clipped to their parent's interior: none can show on its border or beyond.
        if (px < 0 || py < 0 || px >= current.right - current.left || py >= current.bottom - current.top)
            break;
        // Replies that carry an error come back through the reply calls, never to Xlib's handler:
        // a window that is gone is simply not there.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current.window), nullptr);
        if (!tree) {  // gone since it was chosen: the walk ends at its parent
            current = parent;
            break;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        // The list runs bottom to top. Every child's geometry is asked for at once, topmost first;
        // then the attributes of only those whose rectangle holds the point.
        pending_.clear();
        for (int i = count - 1; i >= 0; --i)
            if (children[i] != skip)
                pending_.push_back(Pending{children[i], xcb_get_geometry(c, children[i]).sequence, 0, {}});
        std::free(tree);
        size_t holding = 0;
        for (Pending& p : pending_) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, {p.request}, nullptr);
            if (g) {
                const int b = g->border_width;
                if (px >= g->x && py >= g->y && px < g->x + g->width + 2 * b &&
                    py < g->y + g->height + 2 * b) {
                    p.box = Box{g->x, g->y, g->width, g->height, b};
                    pending_[holding++] = p;
                }
            }
            std::free(g);
        }
        pending_.resize(holding);
        for (Pending& p : pending_)
            p.attributes = xcb_get_window_attributes(c, xcb_window_t(p.window)).sequence;
        const Pending* chosen = nullptr;
        for (const Pending& p : pending_) {
            if (chosen) {
                xcb_discard_reply(c, p.attributes);
                continue;
            }
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, {p.attributes}, nullptr);
            if (a && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && a->map_state == XCB_MAP_STATE_VIEWABLE)
                chosen = &p;
            std::free(a);
        }
        if (!chosen) break;
        const Box& g = chosen->box;
        const int left = current.left + g.x + g.border, top = current.top + g.y + g.border;
        parent = current;
        current =
            WindowUnderPoint{chosen->window, current.depth + 1, left, top, left + g.width, top + g.height};
        px -= g.x + g.border;
        py -= g.y + g.border;
    }
    *out = current;
    return true;
}

}  // namespace platform::x11
