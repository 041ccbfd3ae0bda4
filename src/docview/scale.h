// Scaling between the screen's pixels and a device's (a printer's, or a
// canvas of another resolution).
#pragma once

#include <cmath>

#include "docview/canvas.h"

namespace mireth::docview {

// v * num / den rounded to the nearest integer, halves away from zero; v
// itself when den is 0.
inline int MulDiv(int v, int num, int den) {
  if (den == 0) return v;
  return static_cast<int>(std::lround(static_cast<double>(v) * num / den));
}

// Screen and device resolutions for scaling a layout onto another device
// (a printer); LeftMarginDev is the view's left margin in device pixels.
struct TScreenAndDevice {
  int ScreenPpiX = 96, ScreenPpiY = 96;
  int DevicePpiX = 96, DevicePpiY = 96;
  int LeftMarginDev = 0;
};

// Screen pixels to the device's.
inline int ScaleX(const TScreenAndDevice& s, int v) {
  return MulDiv(v, s.DevicePpiX, s.ScreenPpiX);
}
inline int ScaleY(const TScreenAndDevice& s, int v) {
  return MulDiv(v, s.DevicePpiY, s.ScreenPpiY);
}

// The screen and device resolutions of canvas; the margin is the caller's.
inline void InfoAboutSaD(TScreenAndDevice& sad, Canvas& canvas) {
  sad.ScreenPpiX = canvas.ScreenPpiX();
  sad.ScreenPpiY = canvas.ScreenPpiY();
  sad.DevicePpiX = canvas.DevicePpiX();
  sad.DevicePpiY = canvas.DevicePpiY();
}

}  // namespace mireth::docview
