#include "sources/PngReader.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/Translate.h"
#include "raster/Screen.h"

namespace tavrin {

namespace {

// Every PNG begins with these 8 bytes; the IHDR chunk (size, depth, colour type,
// interlace) follows at once, then ancillary chunks, the palette, the zlib
// stream of the filtered rows split over IDAT chunks, and IEND.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);

}  // namespace

// Each code's shared code and text, in the order of PngErrorCode.
constexpr ReaderErrorRow<PngErrorCode> kPngErrors[] = {
    {PngErrorCode::NotAPng, SourceErrorCode::NotASource, TrNoop("PNG signature is missing")},
    {PngErrorCode::TruncatedHeader, SourceErrorCode::Truncated, TrNoop("PNG header is truncated")},
    {PngErrorCode::BadHeader, SourceErrorCode::Corrupt, TrNoop("PNG header is invalid")},
    {PngErrorCode::TooLarge, SourceErrorCode::TooLarge, TrNoop("image is too large")},
    {PngErrorCode::BadChecksum, SourceErrorCode::Corrupt,
     TrNoop("PNG chunk checksum does not match (the file is damaged)")},
    {PngErrorCode::BadChunk, SourceErrorCode::Corrupt, TrNoop("PNG chunk is invalid")},
    {PngErrorCode::BadPalette, SourceErrorCode::Corrupt, TrNoop("PNG colour palette is missing or invalid")},
    {PngErrorCode::TruncatedPixels, SourceErrorCode::Truncated, TrNoop("PNG image data is truncated")},
    {PngErrorCode::BadPixelData, SourceErrorCode::Corrupt, TrNoop("PNG image data is corrupt")},
    {PngErrorCode::Invalid, SourceErrorCode::Corrupt, TrNoop("PNG image is not valid")},
};
static_assert(ListsEveryCode(kPngErrors, PngErrorCode::Invalid));

const ReaderErrorRow<PngErrorCode>& ErrorRowOf(PngErrorCode code) { return kPngErrors[static_cast<std::size_t>(code)]; }

bool HasPngSignature(std::span<const std::byte> data) { return StartsWith(data, kPngSignature); }

Raster DecodePng(std::span<const std::byte> data, const std::string& name) {
  Raster raster;
  DecodePng(data, name, raster);
  return raster;
}

namespace {

// Ancillary chunks (text, colour profiles, EXIF) are read but not used; this
// bounds the memory their inflated contents may take.
constexpr std::size_t kChunkCacheLimit = std::size_t{16} << 20;

// The decoder's row buffers grow with the width, up to 8 bytes a pixel and more
// than one row of them. No frame is wider than 256 pixels, so this leaves room
// for any picture that is only to be reported as too wide and keeps those
// buffers near a megabyte; the pixel cap bounds the height.
constexpr std::uint32_t kMaxWidth = std::uint32_t{1} << 16;

// Where the pixels of each Adam7 pass sit in a row: the first column and the
// step. A non-interlaced image is all "pass 6": every column.
constexpr std::array<int, 7> kAdam7FirstColumn = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<int, 7> kAdam7ColumnStep = {8, 8, 4, 4, 2, 2, 1};
constexpr int kWholeRowPass = 6;

// libspng's error codes in the reader's vocabulary.
PngErrorCode Translate(int spngError) {
  switch (spngError) {
    case SPNG_ESIGNATURE:
      return PngErrorCode::NotAPng;
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EBIT_DEPTH:
    case SPNG_ECOLOR_TYPE:
    case SPNG_ECOMPRESSION_METHOD:
    case SPNG_EFILTER_METHOD:
    case SPNG_EINTERLACE_METHOD:
    case SPNG_EIHDR_SIZE:
    case SPNG_ENOIHDR:
      return PngErrorCode::BadHeader;
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
    case SPNG_EOVERFLOW:
      return PngErrorCode::TooLarge;
    case SPNG_ECHUNK_CRC:
      return PngErrorCode::BadChecksum;
    case SPNG_ENOPLTE:
    case SPNG_EDUP_PLTE:
    case SPNG_EPLTE_IDX:
      return PngErrorCode::BadPalette;
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT:
      return PngErrorCode::TruncatedPixels;
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER:
      return PngErrorCode::BadPixelData;
    default:
      break;
  }
  if (spngError >= SPNG_ECHUNK_POS && spngError <= SPNG_EEXIF) return PngErrorCode::BadChunk;
  if (spngError == SPNG_ECHUNK_LIMITS || spngError == SPNG_ECHUNK_STDLEN) return PngErrorCode::BadChunk;
  return PngErrorCode::Invalid;
}

// One libspng decoding context over a PNG held in memory.
class PngDecoder {
 public:
  PngDecoder(std::span<const std::byte> data, const std::string& name)
      : ctx_(spng_ctx_new(0), &spng_ctx_free), name_(name) {
    if (!ctx_) throw std::bad_alloc();
    if (!HasPngSignature(data)) Fail(PngErrorCode::NotAPng);
    Check(spng_set_png_buffer(ctx_.get(), data.data(), data.size()));
    Check(spng_set_image_limits(ctx_.get(), kMaxWidth, static_cast<std::uint32_t>(kMaxImagePixels)));
    Check(spng_set_chunk_limits(ctx_.get(), data.size(), kChunkCacheLimit));
  }

  // Reads the signature and IHDR and checks the size against the pixel cap.
  RasterSize ReadHeader() {
    const int result = spng_get_ihdr(ctx_.get(), &ihdr_);
    if (result == SPNG_IO_EOF || result == SPNG_EOF) Fail(PngErrorCode::TruncatedHeader);
    Check(result);
    if (std::uint64_t{ihdr_.width} * ihdr_.height > kMaxImagePixels) Fail(PngErrorCode::TooLarge);
    return {static_cast<int>(ihdr_.width), static_cast<int>(ihdr_.height)};
  }

  void Decode(Raster& raster) {
    const RasterSize size = ReadHeader();
    // 16-bit images are decoded with 16-bit samples so that they are rounded once, at the end.
    if (ihdr_.bit_depth == 16) {
      DecodeRows<std::uint16_t>(SPNG_FMT_RGBA16, size, raster);
    } else {
      DecodeRows<std::uint8_t>(SPNG_FMT_RGBA8, size, raster);
    }
  }

 private:
  [[noreturn]] void Fail(PngErrorCode code) const { throw PngError(code, name_); }

  void Check(int spngResult) const {
    if (spngResult == SPNG_EMEM) throw std::bad_alloc();
    if (spngResult != 0) Fail(Translate(spngResult));
  }

  // Rows come as red, green, blue, alpha samples (tRNS applied), pass by pass for
  // an interlaced image; each is composited into the raster as it arrives.
  template <typename Sample>
  void DecodeRows(spng_format format, RasterSize size, Raster& raster) {
    Check(spng_decode_image(ctx_.get(), nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    raster.Reset(size.width, size.height);
    std::vector<Sample> row(static_cast<std::size_t>(size.width) * 4);
    for (;;) {
      spng_row_info info{};
      const int infoResult = spng_get_row_info(ctx_.get(), &info);
      if (infoResult == SPNG_EOI) return;
      Check(infoResult);
      const int result = spng_decode_row(ctx_.get(), row.data(), row.size() * sizeof(Sample));
      if (result != SPNG_EOI) Check(result);
      const int pass = ihdr_.interlace_method == SPNG_INTERLACE_NONE ? kWholeRowPass : info.pass;
      CompositeOverBlack(row, pass, raster.ScanLine(static_cast<int>(info.row_num)));
      if (result == SPNG_EOI) return;
    }
  }

  // Writes the pixels of this pass into the raster row as blue, green, red
  // over black.
  template <typename Sample>
  static void CompositeOverBlack(const std::vector<Sample>& row, int pass, std::span<std::uint8_t> out) {
    const auto width = static_cast<int>(out.size() / kBytesPerPixel);
    const int step = kAdam7ColumnStep[static_cast<std::size_t>(pass)];
    for (int x = kAdam7FirstColumn[static_cast<std::size_t>(pass)]; x < width; x += step) {
      const Sample* rgba = row.data() + static_cast<std::size_t>(x) * 4;
      std::uint8_t* bgr = out.data() + static_cast<std::size_t>(x) * kBytesPerPixel;
      bgr[0] = OverBlack(rgba[2], rgba[3]);
      bgr[1] = OverBlack(rgba[1], rgba[3]);
      bgr[2] = OverBlack(rgba[0], rgba[3]);
    }
  }

  // Owned from the start, so a constructor that throws frees it too.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx_;
  const std::string& name_;
  spng_ihdr ihdr_{};
};

}  // namespace

RasterSize ProbePng(std::span<const std::byte> data, const std::string& name) {
  return PngDecoder(data, name).ReadHeader();
}

void DecodePng(std::span<const std::byte> data, const std::string& name, Raster& raster) {
  PngDecoder(data, name).Decode(raster);
}

FrameHeader ProbePngFrame(FrameBytes bytes, const std::string& name) {
  const RasterSize size = ProbePng(bytes.head, name);
  return {size.width, size.height, true, bytes.fileSize};
}

void DecodePngFrame(FrameBytes bytes, const std::string& name, Raster& raster) {
  if (bytes.head.size() != bytes.fileSize) throw std::logic_error("PNG decode given part of the file");
  DecodePng(bytes.head, name, raster);
}

}  // namespace tavrin
