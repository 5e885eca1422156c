/*
 * Table tests for the window geometry helpers: scaled integer division, centring the main window
 * in a work area for a given DPI, and deciding whether a point's y coordinate falls in the caption
 * strip.
 */
#include "launcher/app/window_placement.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(MulDivTest, Table) {
  struct Case {
    int a, b, c, expected;
  };
  // The table expects halves to round away from zero (5*1/2 = 2.5 gives 3, -5*1/2 gives -3,
  // 1200*97/96 = 1212.5 gives 1213) and a zero divisor to give -1.
  const Case cases[] = {
      {1200, 96, 96, 1200},  {1200, 144, 96, 1800}, {720, 144, 96, 1080},
      {1200, 120, 96, 1500}, {720, 120, 96, 900},   {5, 1, 2, 3},
      {-5, 1, 2, -3},        {7, 3, 0, -1},         {1200, 97, 96, 1213},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

TEST(PlaceMainWindowTest, Table) {
  struct Case {
    const char* name;
    WindowRect work;
    int dpi;
    WindowRect expected;
  };
  // The window is 1200x720 at 96 DPI and scales with it (144 gives 1800x1080); the origin is the
  // work area's origin plus half the leftover space, e.g. 40 + (1040-720)/2 = 200, and -1/2
  // truncates to 0, so 1199 wide keeps x at 10.
  const Case cases[] = {
      {"full HD at 96 DPI", {0, 0, 1920, 1040}, 96, {360, 160, 1200, 720}},
      {"150 percent", {0, 0, 2880, 1680}, 144, {540, 300, 1800, 1080}},
      {"work area offset by a panel", {0, 40, 1920, 1040}, 96, {360, 200, 1200, 720}},
      {"narrower than the window", {0, 0, 1024, 700}, 96, {-88, -10, 1200, 720}},
      {"odd remainder truncates toward zero", {0, 0, 1201, 721}, 96, {0, 0, 1200, 720}},
      {"negative odd remainder truncates toward zero",
       {10, 10, 1199, 719},
       96,
       {10, 10, 1200, 720}},
  };
  for (const auto& c : cases) {
    // The same DPI is passed for both DPI arguments.
    EXPECT_EQ(PlaceMainWindow(c.work, c.dpi, c.dpi), c.expected) << c.name;
  }
}

TEST(HitTestCaptionTest, Table) {
  struct Case {
    int y;
    int dpi;
    WindowArea expected;
  };
  // The caption is 40 pixels at 96 DPI and inclusive of its last row, scaling to 60 at 144 and 80
  // at 192; a DPI of 0 behaves like 96, and negative y is client area.
  const Case cases[] = {
      {-1, 96, WindowArea::kClient},   {0, 96, WindowArea::kCaption},
      {40, 96, WindowArea::kCaption},  {41, 96, WindowArea::kClient},
      {60, 144, WindowArea::kCaption}, {61, 144, WindowArea::kClient},
      {40, 0, WindowArea::kCaption},   {41, 0, WindowArea::kClient},
      {80, 192, WindowArea::kCaption}, {81, 192, WindowArea::kClient},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HitTestCaption(c.y, c.dpi), c.expected) << "y " << c.y << " dpi " << c.dpi;
  }
}

}  // namespace
}  // namespace quellix
