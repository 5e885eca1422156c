/*
 * Scales the window and caption sizes from 96 DPI to the monitor's DPI with a rounding MulDiv,
 * then centres the window on the work area.
 */
#include "launcher/app/window_placement.h"

#include <cstdint>

namespace quellix {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Rounds by adding half the divisor to the magnitude before dividing: MulDiv(5, 1, 2) gives (5 +
  // 1) / 2 = 3 and MulDiv(-5, 1, 2) gives -3.
  const int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

WindowRect PlaceMainWindow(const WindowRect& work_area, int dpi_x, int dpi_y) {
  WindowRect rect;
  rect.width = MulDiv(kWindowWidth, dpi_x, kDefaultDpi);
  rect.height = MulDiv(kWindowHeight, dpi_y, kDefaultDpi);
  // Integer division truncates toward zero, as the placement has always done.
  rect.x = work_area.x + (work_area.width - rect.width) / 2;
  rect.y = work_area.y + (work_area.height - rect.height) / 2;
  return rect;
}

WindowArea HitTestCaption(int client_y, int dpi) {
  // A dpi of 0 or below falls back to 96, giving 40 pixels; at 144 DPI the strip is 60.
  const int caption = MulDiv(kCaptionHeight, dpi > 0 ? dpi : kDefaultDpi, kDefaultDpi);
  if (client_y < 0) return WindowArea::kClient;
  // The bound is inclusive, so a point exactly at the caption height still counts as caption.
  return client_y <= caption ? WindowArea::kCaption : WindowArea::kClient;
}

}  // namespace quellix
