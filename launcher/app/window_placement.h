// Where the main window goes: its logical size scaled to the monitor's DPI, centred on the work
// area (the screen without panels). A window larger than the work area starts above or left of it.
#pragma once

namespace quellix {

inline constexpr int kWindowWidth = 1200;  // at 96 DPI
inline constexpr int kWindowHeight = 720;
inline constexpr int kDefaultDpi = 96;

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

WindowRect PlaceMainWindow(const WindowRect& work_area, int dpi_x, int dpi_y);

// The borderless window is dragged by its top strip, 40 logical pixels high.
inline constexpr int kCaptionHeight = 40;  // at 96 DPI

enum class WindowArea { kClient, kCaption };

// Which part of the window a point `client_y` pixels below the client area's top edge is, at the
// window's `dpi` (0 when it is unknown: 96 is taken). Points above the client area are client.
WindowArea HitTestCaption(int client_y, int dpi);

}  // namespace quellix
