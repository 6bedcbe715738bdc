#pragma once
// Turns decoded pictures (any pixel format FFmpeg's decoders give, or the
// BGRA canvas of the WebP animation decoder) into 24-bit rasters, and scales
// them to the screen's width, with libswscale.
//
// YUV becomes RGB with the stream's declared matrix (BT.601 or BT.709) and
// range (limited or full); a stream that declares neither is taken as HD
// video is made (BT.709) when it is larger than standard definition, and as
// BT.601 otherwise. RGB at its own size is copied sample for sample, so
// lossless sources keep every pixel. Transparent pixels are composited over
// black (colour * alpha), as PNG frames are.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <optional>
#include <vector>

#include "raster/Raster.h"
#include "sources/TimedSource.h"

struct SwsContext;

namespace tavrin {

// The size ToScreenWidth scales a width x height picture to before its middle
// rows are kept: 256 wide, the height in proportion (rounded, at least 1).
RasterSize ScreenWidthSize(int width, int height);

// A picture as FFmpeg lays it out: planes, their strides and how to read them.
struct Picture {
  const std::uint8_t* const* planes = nullptr;
  const int* strides = nullptr;
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

Picture PictureOf(const AVFrame& frame);

class FrameConverter {
 public:
  explicit FrameConverter(FrameScaling scaling) : scaling_(scaling) {}
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts (and scales, if asked) picture into raster, reusing its storage.
  // changed: the rows in which picture can differ from the picture this
  // converter converted before it, a canvas of the same size (an animation's
  // next frame); only what those rows scale to is worked out again. nullopt:
  // anywhere.
  void Convert(const Picture& picture, Raster& raster, std::optional<RowRange> changed = std::nullopt);

  // Composites a BGRA picture (bytes blue, green, red, alpha; stride bytes a
  // row) over black into raster, then scales as asked; changed as for Convert.
  void ConvertBgra(const std::uint8_t* bgra, int stride, int width, int height, Raster& raster,
                   std::optional<RowRange> changed = std::nullopt);

  // Scales a 24-bit raster to the screen's width, whatever the scaling asked.
  void ScaleStill(const Raster& source, Raster& raster);

 private:
  // The scaler, set up for picture to width x height in outFormat.
  void PrepareScaler(const Picture& picture, AVPixelFormat outFormat, int width, int height);
  // One swscale pass from picture into the width x height BGR24 (or BGRA)
  // rows at out.
  void Scale(const Picture& picture, AVPixelFormat outFormat, int width, int height, std::uint8_t* out, int outStride);
  // Rows rows of picture scaled to size, into the rows at out (outStride bytes
  // apart): the rows of the whole scaled picture, the others never worked out.
  void ScaleRows(const Picture& picture, RasterSize size, RowRange rows, std::uint8_t* out, int outStride);
  // The size a width x height picture scales to, refused when too tall.
  static RasterSize ScreenSizeChecked(int width, int height);
  void ScaleToScreen(const Picture& picture, Raster& raster);
  // A BGRA picture too large to composite whole, composited and scaled to
  // the screen's width a band of rows at a time.
  void ScaleCompositedInBands(const std::uint8_t* bgra, int stride, int width, int height, Raster& raster);
  // raster, the last canvas's rows as kept, brought up to date where changed
  // rows of the canvas reach.
  void RescaleChangedRows(const std::uint8_t* bgra, int stride, RasterSize canvas, RowRange changed, Raster& raster);

  FrameScaling scaling_;
  SwsContext* sws_ = nullptr;
  std::vector<std::uint8_t> bgra_;  // an alpha picture other than BGRA, at its own size
  Raster band_;                     // composited rows on their way to the scaler
  Raster tall_;                     // a scaled picture taller than the screen
  RasterSize lastCanvas_;           // the BGRA canvas converted last, scaled; none: another kind
  Raster lastKept_;                 // what it was converted to
};

}  // namespace tavrin
