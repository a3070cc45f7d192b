/*
 * RECT is half-open: right and bottom lie outside, so Width is right minus left and PtInRect
 * leaves out the right and bottom edges. Intersect and Union treat any empty rectangle as nothing.
 * Mouse points are packed into an LPARAM as two 16-bit halves and unpacked with sign extension.
 */
#pragma once

// The small value types and message numbers the windows and controls share. The numbers are the
// ones the recorder's windows were written against, so their handlers read as they were designed.

#include <cstdint>
#include <string>

namespace platform::toolkit {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using DWORD = uint32_t;

// A rectangle with zero or negative width or height counts as empty; for example {5,5,5,9} is
// empty.
struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const RECT&) const = default;
};
struct POINT {
    int x = 0, y = 0;
    bool operator==(const POINT&) const = default;
};
struct SIZE {
    int cx = 0, cy = 0;
};

// In {0,0,10,10} the point (9,9) is inside and (10,0) is not.
inline bool PtInRect(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// Takes the larger left and top and the smaller right and bottom. When these cross, it returns a
// default RECT rather than an inverted one. Example: {0,0,10,10} and {5,5,20,20} give {5,5,10,10},
// while {0,0,5,5} and {6,0,9,5} give {0,0,0,0}.
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.Empty()) return RECT{};
    return r;
}
// Gives the bounding box of both. An empty side is ignored entirely, so {0,0,0,0} with {3,3,4,4}
// gives {3,3,4,4}, not a box reaching back to the origin.
inline RECT Union(const RECT& a, const RECT& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Mouse points travel in lParam as two signed 16-bit halves.
inline LPARAM MakePointParam(POINT p) {
    // x goes in the low 16 bits and y in the next 16, each truncated to 16 bits; x = -1, y = 2
    // gives 0x0002FFFF.
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) |
                               static_cast<uint16_t>(p.x));
}
inline POINT PointFromParam(LPARAM l) {
    // Sign-extends each half, so 0x0002FFFF gives x = -1, y = 2. Values outside -32768..32767 do
    // not survive the round trip.
    return POINT{static_cast<int16_t>(l & 0xFFFF), static_cast<int16_t>((l >> 16) & 0xFFFF)};
}

// Window messages.
inline constexpr UINT WM_CREATE = 0x0001;
// Messages reach HandleMessage either at once through SendMessage or later on the loop through
// PostMessage.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;  // wParam: SC_MINIMIZE or SC_RESTORE
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;  // wParam: +120 a notch up, -120 down
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr LRESULT HTCLIENT = 1;

// The buttons held, in wParam of the mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
// The flags are combined by OR; with both buttons held, MouseKeys gives 0x0003.
inline constexpr WPARAM MK_RBUTTON = 0x0002;
// These are the wParam values of WM_SYSCOMMAND; the base window's HandleMessage minimizes or
// restores on them.
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// Window styles the recorder's windows use.
inline constexpr DWORD WS_POPUP = 0x80000000;
// Create maps the window at once when the style carries WS_VISIBLE.
inline constexpr DWORD WS_VISIBLE = 0x10000000;
// WS_EX_TOOLWINDOW makes Create build an override-redirect window and set no window-manager hints.
// WS_EX_TOPMOST asks for the above state, but only on windows that are not tool windows.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

// Cursor ids.
inline constexpr int IDC_ARROW = 32512;
// SetCursor asks the desktop for the X cursor of one of these ids. It skips the call when the id
// equals the current one.
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_HAND = 32649;

// Virtual-key codes of the modifiers.
inline constexpr int VK_SHIFT = 16;
// On KeyPress the window maps the key's keysym to one of these codes and sends it in wParam of
// WM_KEYDOWN.
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;
inline constexpr int VK_BACK = 8;
inline constexpr int VK_DELETE = 46;

// Text alignment flags of labels.
inline constexpr UINT DT_LEFT = 0x0;
// The flags combine by OR. DT_LEFT is zero, so left alignment simply means neither DT_CENTER nor
// DT_RIGHT is set.
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

}  // namespace platform::toolkit
