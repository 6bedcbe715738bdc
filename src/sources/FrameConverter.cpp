#include "sources/FrameConverter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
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

// Rows first .. first + count - 1 of a BGRA picture over black, into count
// rows of 24-bit pixels at out. Opaque and fully transparent pixels, nearly
// all of an animation's canvas, are copied or cleared without arithmetic.
void CompositeRowsOverBlack(const std::uint8_t* bgra, std::ptrdiff_t stride, int width, int first, int count,
                            std::uint8_t* out) {
  for (int y = first; y < first + count; ++y) {
    const std::uint8_t* in = bgra + y * stride;
    for (int x = 0; x < width; ++x, in += 4, out += kBytesPerPixel) {
      const std::uint8_t alpha = in[3];
      if (alpha == 255) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      } else if (alpha == 0) {
        out[0] = out[1] = out[2] = 0;
      } else {
        out[0] = OverBlack(in[0], alpha);
        out[1] = OverBlack(in[1], alpha);
        out[2] = OverBlack(in[2], alpha);
      }
    }
  }
}

void CompositeOverBlack(const std::uint8_t* bgra, int stride, int width, int height, Raster& raster) {
  raster.Resize(width, height);
  CompositeRowsOverBlack(bgra, stride, width, 0, height, raster.Pixels().data());
}

// How many rows of a composited picture are scaled at a time: a band of
// about 4 MiB, so a huge canvas never exists composited as a whole.
int BandRows(int width) { return std::max(1, (4 << 20) / (width * kBytesPerPixel)); }

// swscale's frame interface takes reference-counted frames; these lend it
// memory the converter keeps alive for the call.
void KeepBuffer(void*, std::uint8_t*) {}

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;

FramePointer BorrowedFrame(const std::uint8_t* const* planes, const int* strides, int width, int height,
                           AVPixelFormat format) {
  FramePointer frame(av_frame_alloc());
  if (frame == nullptr) throw std::bad_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = format;
  for (int plane = 0; plane < 4; ++plane) {
    frame->data[plane] = const_cast<std::uint8_t*>(planes[plane]);
    frame->linesize[plane] = strides[plane];
  }
  frame->buf[0] = av_buffer_create(frame->data[0], 1, KeepBuffer, nullptr, AV_BUFFER_FLAG_READONLY);
  if (frame->buf[0] == nullptr) throw std::bad_alloc();
  return frame;
}

// The address rows rows above at would have: swscale addresses rows from the
// top of a whole picture, of which the converter keeps only some in memory.
// Worked out on the address's number, never dereferenced outside the rows kept.
std::uint8_t* RowsAbove(const std::uint8_t* at, int rows, int stride) {
  return reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(at) -
                                         static_cast<std::uintptr_t>(rows) * static_cast<std::uintptr_t>(stride));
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

void FrameConverter::PrepareScaler(const Picture& picture, AVPixelFormat outFormat, int width, int height) {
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
}

void FrameConverter::Scale(const Picture& picture, AVPixelFormat outFormat, int width, int height, std::uint8_t* out,
                           int outStride) {
  PrepareScaler(picture, outFormat, width, height);
  std::uint8_t* const outPlanes[4] = {out, nullptr, nullptr, nullptr};
  const int outStrides[4] = {outStride, 0, 0, 0};
  sws_scale(sws_, picture.planes, picture.strides, 0, picture.height, outPlanes, outStrides);
}

void FrameConverter::ScaleRows(const Picture& picture, RasterSize size, RowRange rows, std::uint8_t* out,
                               int outStride) {
  PrepareScaler(picture, AV_PIX_FMT_BGR24, size.width, size.height);
  // swscale works out only the rows asked for, from the source rows they are
  // averaged from: the same bytes as scaling the whole picture, without the
  // others. Its rows are addressed from the top of the whole scaled picture,
  // so the destination's origin lies rows.first rows above out; only the rows
  // asked for are written.
  const int outPlanesStrides[4] = {outStride, 0, 0, 0};
  const std::uint8_t* const outPlanes[4] = {RowsAbove(out, rows.first, outStride), nullptr, nullptr, nullptr};
  FramePointer in = BorrowedFrame(picture.planes, picture.strides, picture.width, picture.height, picture.format);
  FramePointer scaled = BorrowedFrame(outPlanes, outPlanesStrides, size.width, size.height, AV_PIX_FMT_BGR24);
  int status = sws_frame_start(sws_, scaled.get(), in.get());
  if (status >= 0) status = sws_send_slice(sws_, 0, static_cast<unsigned>(picture.height));
  if (status >= 0) {
    status = sws_receive_slice(sws_, static_cast<unsigned>(rows.first), static_cast<unsigned>(rows.count));
  }
  sws_frame_end(sws_);
  if (status < 0) throw std::runtime_error(Tr("the picture's pixel format cannot be converted"));
}

RasterSize FrameConverter::ScreenSizeChecked(int width, int height) {
  const RasterSize size = ScreenWidthSize(width, height);
  // The picture is scaled as a whole would be, 256 pixels wide, before its
  // middle rows are kept, so a very narrow one (a few bytes of PNG can declare
  // 1 x 8000) has a scaled height no frame has: none may exceed the largest.
  if (!ScalesToScreenWidth(width, height)) {
    throw std::runtime_error(
        FormatText(Tr("a %1 x %2 picture cannot be scaled to 256 pixels wide: it would be %3 rows tall, more than %4"),
                   width, height, size.height, kMaxTimedSourcePixels / kScreenWidth));
  }
  return size;
}

void FrameConverter::ScaleToScreen(const Picture& picture, Raster& raster) {
  const RasterSize size = ScreenSizeChecked(picture.width, picture.height);
  // A picture taller than the screen once scaled keeps its middle rows.
  const int kept = std::min(size.height, kMaxScreenHeight);
  raster.Resize(kScreenWidth, kept);
  if (kept == size.height) {
    Scale(picture, AV_PIX_FMT_BGR24, size.width, size.height, raster.Pixels().data(),
          static_cast<int>(raster.RowBytes()));
    return;
  }
  ScaleRows(picture, size, {(size.height - kept) / 2, kept}, raster.Pixels().data(),
            static_cast<int>(raster.RowBytes()));
}

void FrameConverter::ScaleCompositedInBands(const std::uint8_t* bgra, int stride, int width, int height,
                                            Raster& raster) {
  const RasterSize size = ScreenSizeChecked(width, height);
  Picture whole;
  whole.width = width;
  whole.height = height;
  whole.format = AV_PIX_FMT_BGR24;
  PrepareScaler(whole, AV_PIX_FMT_BGR24, size.width, size.height);
  // swscale takes the picture a band of rows at a time, top first, and gives
  // the same bytes as from the whole: each band is composited just before it
  // is handed over, into one band's buffer.
  Raster& scaled = size.height <= kMaxScreenHeight ? raster : tall_;
  scaled.Resize(size.width, size.height);
  std::uint8_t* const outPlanes[4] = {scaled.Pixels().data(), nullptr, nullptr, nullptr};
  const int outStrides[4] = {static_cast<int>(scaled.RowBytes()), 0, 0, 0};
  const int bandRows = BandRows(width);
  band_.Resize(width, std::min(bandRows, height));
  const int bandStrides[4] = {static_cast<int>(band_.RowBytes()), 0, 0, 0};
  for (int first = 0; first < height; first += bandRows) {
    const int count = std::min(bandRows, height - first);
    CompositeRowsOverBlack(bgra, stride, width, first, count, band_.Pixels().data());
    const std::uint8_t* const bandPlanes[4] = {band_.Pixels().data(), nullptr, nullptr, nullptr};
    sws_scale(sws_, bandPlanes, bandStrides, first, count, outPlanes, outStrides);
  }
  if (&scaled == &raster) return;
  raster.Resize(kScreenWidth, kMaxScreenHeight);
  CopyRaster(tall_, raster, 0, -(size.height - kMaxScreenHeight) / 2);
}

void FrameConverter::ScaleStill(const Raster& source, Raster& raster) {
  const std::uint8_t* const planes[4] = {source.Pixels().data(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(source.RowBytes()), 0, 0, 0};
  ScaleToScreen(PictureOfRaster(source, planes, strides), raster);
}

void FrameConverter::Convert(const Picture& picture, Raster& raster, std::optional<RowRange> changed) {
  if (HasAlpha(picture.format)) {
    // Composited at its own size first: averaging must see the colours the
    // screen would show, not the hidden colours of transparent pixels. A BGRA
    // picture (what the GIF decoder gives) is composited as it stands.
    if (picture.format == AV_PIX_FMT_BGRA) {
      return ConvertBgra(picture.planes[0], picture.strides[0], picture.width, picture.height, raster, changed);
    }
    const int stride = picture.width * 4;
    bgra_.resize(static_cast<std::size_t>(stride) * picture.height);
    Scale(picture, AV_PIX_FMT_BGRA, picture.width, picture.height, bgra_.data(), stride);
    ConvertBgra(bgra_.data(), stride, picture.width, picture.height, raster);
    return;
  }
  lastCanvas_ = {};
  if (scaling_ == FrameScaling::ToScreenWidth) return ScaleToScreen(picture, raster);
  raster.Resize(picture.width, picture.height);
  Scale(picture, AV_PIX_FMT_BGR24, picture.width, picture.height, raster.Pixels().data(),
        static_cast<int>(raster.RowBytes()));
}

void FrameConverter::ConvertBgra(const std::uint8_t* bgra, int stride, int width, int height, Raster& raster,
                                 std::optional<RowRange> changed) {
  if (scaling_ == FrameScaling::None) return CompositeOverBlack(bgra, stride, width, height, raster);
  const RasterSize canvas{width, height};
  if (changed && canvas == lastCanvas_) {
    raster = lastKept_;
    RescaleChangedRows(bgra, stride, canvas, *changed, raster);
  } else if (height <= BandRows(width)) {
    // Small enough to composite whole: then only the rows kept are scaled.
    CompositeOverBlack(bgra, stride, width, height, band_);
    ScaleStill(band_, raster);
  } else {
    ScaleCompositedInBands(bgra, stride, width, height, raster);
  }
  lastCanvas_ = canvas;
  lastKept_ = raster;
}

void FrameConverter::RescaleChangedRows(const std::uint8_t* bgra, int stride, RasterSize canvas, RowRange changed,
                                        Raster& raster) {
  const RasterSize size = ScreenSizeChecked(canvas.width, canvas.height);
  const int top = (size.height - raster.Height()) / 2;
  // The scaled rows that average any changed row, and the source rows those
  // average, each with room to spare for the reach of swscale's filters and
  // the rows it reads ahead (a few more than the rows one scaled row spans).
  const std::int64_t in = canvas.height;
  const std::int64_t out = size.height;
  const int reach = static_cast<int>(2 * ((in + out - 1) / out) + 16);
  const std::int64_t firstRead = std::max(0, changed.first - reach);
  const std::int64_t endRead = std::min<std::int64_t>(in, std::int64_t{changed.first} + changed.count + reach);
  const int first = std::max<int>(top, static_cast<int>(firstRead * out / in) - 2);
  const int end = std::min<int>(top + raster.Height(), static_cast<int>((endRead * out + in - 1) / in) + 2);
  if (changed.count == 0 || first >= end) return;
  const int sourceFirst = std::max<int>(0, static_cast<int>(std::int64_t{first} * in / out) - reach);
  const int sourceEnd =
      std::min<int>(canvas.height, static_cast<int>((std::int64_t{end} * in + out - 1) / out) + reach);
  // Those source rows composited, addressed as rows of the whole canvas.
  band_.Resize(canvas.width, sourceEnd - sourceFirst);
  CompositeRowsOverBlack(bgra, stride, canvas.width, sourceFirst, band_.Height(), band_.Pixels().data());
  const int rowBytes = static_cast<int>(band_.RowBytes());
  const std::uint8_t* const planes[4] = {RowsAbove(band_.Pixels().data(), sourceFirst, rowBytes), nullptr, nullptr,
                                         nullptr};
  const int strides[4] = {rowBytes, 0, 0, 0};
  Picture composited;
  composited.planes = planes;
  composited.strides = strides;
  composited.width = canvas.width;
  composited.height = canvas.height;
  composited.format = AV_PIX_FMT_BGR24;
  ScaleRows(composited, size, {first, end - first}, raster.ScanLine(first - top).data(),
            static_cast<int>(raster.RowBytes()));
}

void ScaleToScreenWidth(const Raster& source, Raster& result) {
  FrameConverter(FrameScaling::ToScreenWidth).ScaleStill(source, result);
}

}  // namespace tavrin
