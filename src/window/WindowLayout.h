#pragma once
// The main window's design, in pixels at 96 dpi, for the Qt and the Win32
// window alike: a fixed client area holding the log list at the top and the
// preview below it. The list's bottom edge lies over the preview's top row.
#include "raster/Screen.h"

namespace tavrin {

struct LayoutRect {
  int left, top, width, height;
};

inline constexpr int kClientWidth = 257;
inline constexpr int kClientHeight = 480;

// The log list, with rows of a fixed height whatever the font's line spacing.
inline constexpr LayoutRect kLogListRect{0, 0, 257, 97};
inline constexpr int kLogItemHeight = 12;

// Characters of the window's font.
inline constexpr int kFontHeight = 12;

// The preview both windows draw: 256 x 384 pixels, below the list, black
// until the first frame (see DrawFrameOnPreview): the screen's width, and
// room for a frame as loaded above the same frame dithered.
inline constexpr int kPreviewTop = 96;
inline constexpr int kPreviewWidth = kScreenWidth;
inline constexpr int kPreviewHeight = 2 * kMaxScreenHeight;

}  // namespace tavrin
