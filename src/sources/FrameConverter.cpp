#include "sources/FrameConverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <stdexcept>

#include "common/Translate.h"
#include "raster/Screen.h"
#include "sources/TimedSourceLimits.h"

namespace tavrin {
namespace {

// Standard definition ends at PAL's 576 lines (and 1024 columns, its widest
// anamorphic width): a larger picture without a declared matrix is HD video.
bool IsHighDefinition(int width, int height) { return height > 576 || width > 1024; }

int SwsMatrix(AVColorSpace matrix, int width, int height) {
  switch (matrix) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return IsHighDefinition(width, height) ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

bool IsFullRangeFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return false;
  }
}

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  return desc != nullptr && (desc->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) != 0;
}

bool IsYuv(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  return desc != nullptr && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0 &&
         desc->nb_components >= 3;
}

void CompositeOverBlack(const std::uint8_t* bgra, int stride, int width, int height, Raster& raster) {
  raster.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = bgra + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* out = raster.ScanLine(y).data();
    for (int x = 0; x < width; ++x, in += 4, out += kBytesPerPixel) {
      out[0] = OverBlack(in[0], in[3]);
      out[1] = OverBlack(in[1], in[3]);
      out[2] = OverBlack(in[2], in[3]);
    }
  }
}

Picture PictureOfRaster(const Raster& raster, const std::uint8_t* const (&planes)[4], const int (&strides)[4]) {
  Picture picture;
  picture.planes = planes;
  picture.strides = strides;
  picture.width = raster.Width();
  picture.height = raster.Height();
  picture.format = AV_PIX_FMT_BGR24;
  return picture;
}

}  // namespace

RasterSize ScreenWidthSize(int width, int height) {
  const std::int64_t scaled = (std::int64_t{height} * kScreenWidth + width / 2) / width;
  return {kScreenWidth, static_cast<int>(std::max<std::int64_t>(1, scaled))};
}

bool ScalesToScreenWidth(int width, int height) {
  const RasterSize size = ScreenWidthSize(width, height);
  return std::uint64_t(size.width) * std::uint64_t(size.height) <= kMaxTimedSourcePixels;
}

Picture PictureOf(const AVFrame& frame) {
  Picture picture;
  picture.planes = frame.data;
  picture.strides = frame.linesize;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.format = static_cast<AVPixelFormat>(frame.format);
  picture.matrix = frame.colorspace;
  picture.range = frame.color_range;
  return picture;
}

FrameConverter::~FrameConverter() { sws_freeContext(sws_); }

void FrameConverter::Scale(const Picture& picture, AVPixelFormat outFormat, int width, int height, std::uint8_t* out,
                           int outStride) {
  // Area averaging when shrinking; accurate rounding and full chroma
  // resolution on both sides, so colours come out as the matrix gives them.
  const int flags = SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
  sws_ = sws_getCachedContext(sws_, picture.width, picture.height, picture.format, width, height, outFormat, flags,
                              nullptr, nullptr, nullptr);
  if (sws_ == nullptr) throw std::runtime_error(Tr("the picture's pixel format cannot be converted"));
  if (IsYuv(picture.format)) {
    const int* matrix = sws_getCoefficients(SwsMatrix(picture.matrix, picture.width, picture.height));
    const int fullRange = picture.range == AVCOL_RANGE_JPEG || IsFullRangeFormat(picture.format) ? 1 : 0;
    sws_setColorspaceDetails(sws_, matrix, fullRange, matrix, 1, 0, 1 << 16, 1 << 16);
  }
  std::uint8_t* const outPlanes[4] = {out, nullptr, nullptr, nullptr};
  const int outStrides[4] = {outStride, 0, 0, 0};
  sws_scale(sws_, picture.planes, picture.strides, 0, picture.height, outPlanes, outStrides);
}

void FrameConverter::ScaleToScreen(const Picture& picture, Raster& raster) {
  const RasterSize size = ScreenWidthSize(picture.width, picture.height);
  // The whole picture is scaled before its middle rows are kept, so a very
  // narrow one (a few bytes of PNG can declare 1 x 8000) would need gigabytes
  // at 256 pixels wide: no scaled picture may be larger than the largest frame.
  if (!ScalesToScreenWidth(picture.width, picture.height)) {
    throw std::runtime_error(
        FormatText(Tr("a %1 x %2 picture cannot be scaled to 256 pixels wide: it would be %3 rows tall, more than %4"),
                   picture.width, picture.height, size.height, kMaxTimedSourcePixels / kScreenWidth));
  }
  if (size.height <= kMaxScreenHeight) {
    raster.Resize(size.width, size.height);
    Scale(picture, AV_PIX_FMT_BGR24, size.width, size.height, raster.Pixels().data(),
          static_cast<int>(raster.RowBytes()));
    return;
  }
  // A taller picture keeps its middle rows.
  tall_.Resize(size.width, size.height);
  Scale(picture, AV_PIX_FMT_BGR24, size.width, size.height, tall_.Pixels().data(), static_cast<int>(tall_.RowBytes()));
  raster.Resize(kScreenWidth, kMaxScreenHeight);
  CopyRaster(tall_, raster, 0, -(size.height - kMaxScreenHeight) / 2);
}

void FrameConverter::ScaleStill(const Raster& source, Raster& raster) {
  const std::uint8_t* const planes[4] = {source.Pixels().data(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(source.RowBytes()), 0, 0, 0};
  ScaleToScreen(PictureOfRaster(source, planes, strides), raster);
}

void FrameConverter::Convert(const Picture& picture, Raster& raster) {
  if (HasAlpha(picture.format)) {
    // Composited at its own size first: averaging must see the colours the
    // screen would show, not the hidden colours of transparent pixels.
    const int stride = picture.width * 4;
    bgra_.resize(static_cast<std::size_t>(stride) * picture.height);
    Scale(picture, AV_PIX_FMT_BGRA, picture.width, picture.height, bgra_.data(), stride);
    ConvertBgra(bgra_.data(), stride, picture.width, picture.height, raster);
    return;
  }
  if (scaling_ == FrameScaling::ToScreenWidth) return ScaleToScreen(picture, raster);
  raster.Resize(picture.width, picture.height);
  Scale(picture, AV_PIX_FMT_BGR24, picture.width, picture.height, raster.Pixels().data(),
        static_cast<int>(raster.RowBytes()));
}

void FrameConverter::ConvertBgra(const std::uint8_t* bgra, int stride, int width, int height, Raster& raster) {
  if (scaling_ == FrameScaling::None) return CompositeOverBlack(bgra, stride, width, height, raster);
  CompositeOverBlack(bgra, stride, width, height, unscaled_);
  ScaleStill(unscaled_, raster);
}

void ScaleToScreenWidth(const Raster& source, Raster& result) {
  FrameConverter(FrameScaling::ToScreenWidth).ScaleStill(source, result);
}

}  // namespace tavrin
