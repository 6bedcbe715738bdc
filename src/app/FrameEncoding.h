#pragma once
// The pixel work of one frame of the conversion run, apart from where its
// bytes go.
#include "raster/Raster.h"
#include "settings/RunState.h"

namespace tavrin {

// Fills PixelCount, Words, WordCount and, for the key frame, CompData and
// CompSize from the dithered frame. The key frame becomes the reference that
// every later frame is delta-encoded against.
void EncodeFrame(const Raster& dithered, bool keyFrame, Raster& reference, TSplashScreen& screen);

}  // namespace tavrin
