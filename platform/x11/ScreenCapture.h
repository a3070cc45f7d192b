#pragma once

// Copies a rectangle of the X screen into memory as B, G, R, X bytes, rows top-down and packed,
// on a connection of its own (the capturing thread's). Shared memory when the server offers it,
// a plain image request otherwise. The parts of the rectangle beyond the screen come out black;
// the pointer is never in the picture.

#include <cstdint>
#include <memory>
#include <string>

namespace platform::x11 {

class DisplayConnection;

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The size of the default screen's root window of `displayName` (null: DISPLAY); 0 x 0 when no
// server answers.
ScreenSize RootScreenSize(const char* displayName = nullptr);

class ScreenCapture {
  public:
    ScreenCapture();
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Connects and prepares the copy of [left, right) x [top, bottom). False with a reason when no
    // server answers or the rectangle is empty.
    bool Init(int left, int top, int right, int bottom, std::string* error,
              const char* displayName = nullptr);

    // Fills `bgrx` (Width() x Height() x 4 bytes) with the current picture. Returns the bytes
    // written, or 0 when this frame could not be copied (an X error, a lost server, a screen format
    // other than 24/32-bit true colour); a later call may succeed.
    int64_t Grab(uint8_t* bgrx);

    void Release();

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool UsesSharedMemory() const;

  private:
    struct Shm;
    bool GrabVisible(uint8_t* bgrx);
    void CopyRows(const char* data, int bytesPerLine, uint8_t* bgrx) const;
    void FillOutside(uint8_t* bgrx) const;

    std::unique_ptr<DisplayConnection> connection_;
    std::unique_ptr<Shm> shm_;
    unsigned long root_ = 0;
    bool formatUsable_ = false;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    // The part of the rectangle on the screen, in screen coordinates (empty: all off screen).
    int visibleLeft_ = 0, visibleTop_ = 0, visibleWidth_ = 0, visibleHeight_ = 0;
};

}  // namespace platform::x11
