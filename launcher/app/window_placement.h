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

}  // namespace quellix
