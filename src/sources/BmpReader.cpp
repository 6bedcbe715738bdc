#include "sources/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/Bytes.h"
#include "common/Translate.h"
#include "sources/PngReader.h"

namespace tavrin {

namespace {

// A BMP file is:
//   file header, 14 bytes: "BM", file size, two reserved words, offset of the pixel data;
//   info header: its first 4 bytes give its size, which tells its version;
//   colour masks: three or four 32-bit masks after a 40-byte header with bit fields;
//   palette: blue, green, red (and a reserved byte, except in OS/2 1.x files);
//   pixel data, where the file header's offset says: rows padded to 4 bytes, bottom row
//   first unless the height is negative, or a run-length stream.
// All integers are little-endian.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;      // OS/2 1.x: unsigned 16-bit width and height
constexpr std::uint32_t kOs2ShortHeaderSize = 16;  // OS/2 2.x cut after the bit count
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kRgbMasksHeaderSize = 52;   // 40 + red, green, blue masks
constexpr std::uint32_t kRgbaMasksHeaderSize = 56;  // 52 + alpha mask
constexpr std::uint32_t kOs2HeaderSize = 64;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

// Offsets inside the info header (after its size field) of the 40-byte layout and its successors.
constexpr std::size_t kCompressionField = 16;
constexpr std::size_t kColorsUsedField = 32;
constexpr std::size_t kMasksField = 40;
// V5 only: the colour space type and where an embedded colour profile starts, counted
// from the start of the info header.
constexpr std::size_t kColorSpaceField = 56;
constexpr std::size_t kProfileDataField = 112;
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,  // Huffman 1D in OS/2 2.x headers
  kJpeg = 4,       // the pixel data is a JPEG file (RLE24 in OS/2 2.x headers)
  kPng = 5,        // the pixel data is a PNG file
  kAlphaBitFields = 6,
};

using Bgr = std::array<std::uint8_t, 3>;
// Indices beyond the colours the file gives show black, as on the platform; the table
// always has 256 entries, so no index can read outside it.
using Palette = std::array<Bgr, 256>;

struct Channel {
  int shift = 0;
  std::uint32_t max = 0;             // the mask shifted down: all ones, as wide as the channel
  std::vector<std::uint8_t> levels;  // 8-bit level of each value, for channels up to 16 bits
};

struct Header {
  std::uint32_t infoSize = 0;
  int width = 0;
  int height = 0;  // rows, always >= 0
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colorsUsed = 0;
  std::uint32_t pixelOffset = 0;
  std::size_t paletteStart = 0;  // end of the info header and of the masks after it
  std::size_t profileStart = 0;  // an embedded colour profile's offset in the file, or 0
};

class BmpDecoder {
 public:
  // data: the file's first bytes (all of them, or at least kFrameHeadBytes and
  // then as many as the decode needs); fileSize: the whole file's size.
  BmpDecoder(std::span<const std::byte> data, std::uint64_t fileSize, const std::string& name)
      : data_(data), fileSize_(fileSize), name_(name) {}

  // Everything before the pixels, in the order the checks have always run,
  // and whether the file holds the rows the header promises.
  FrameHeader Probe() {
    ReadHeader();
    if (HoldsPng()) {
      CheckEmbeddedPngOffset();
      // An error can hide anywhere in the PNG inside: the whole file is decoded.
      return {header_.width, header_.height, true, fileSize_};
    }
    CheckLayout();
    return {header_.width, header_.height, IsRunLength(), DecodeBytes()};
  }

  void DecodeInto(Raster& raster) {
    ReadHeader();
    if (HoldsPng()) return DecodeEmbeddedPng(raster);
    CheckLayout();
    raster.Resize(header_.width, header_.height);
    if (header_.width == 0 || header_.height == 0) return;
    if (IsRunLength()) {
      // Pixels the stream skips stay black.
      raster.FillBlack(0, 0, header_.width, header_.height);
      DecodeRunLength(raster);
    } else {
      if (DecodeBytes() > data_.size()) throw std::logic_error("BMP decode given fewer bytes than its rows");
      DecodeRows(raster, channels_);
    }
  }

 private:
  [[noreturn]] void Fail(BmpErrorCode code) const { throw BmpError(code, name_); }

  std::uint8_t U8(std::size_t at) const { return std::to_integer<std::uint8_t>(data_[at]); }
  std::uint16_t U16(std::size_t at) const { return LoadLe16(data_, at); }
  std::uint32_t U32(std::size_t at) const { return LoadLe32(data_, at); }
  const std::uint8_t* Bytes(std::size_t at) const { return reinterpret_cast<const std::uint8_t*>(data_.data()) + at; }

  bool IsOs2Core() const { return header_.infoSize == kCoreHeaderSize; }
  bool IsOs2() const {
    return IsOs2Core() || header_.infoSize == kOs2ShortHeaderSize || header_.infoSize == kOs2HeaderSize;
  }
  bool IsRunLength() const { return header_.compression == kRle8 || header_.compression == kRle4; }
  bool HasMasks() const { return header_.compression == kBitFields || header_.compression == kAlphaBitFields; }
  // JPEG and PNG pixel data exist only with the 40-byte header and its successors.
  bool HoldsJpeg() const { return !IsOs2() && header_.compression == kJpeg; }
  bool HoldsPng() const { return !IsOs2() && header_.compression == kPng; }

  void CheckEmbeddedPngOffset() const {
    if (header_.pixelOffset < header_.paletteStart || header_.pixelOffset > fileSize_) {
      Fail(BmpErrorCode::BadPixelOffset);
    }
  }

  // The PNG after the headers is decoded as a PNG frame would be; it must have
  // the size the bitmap header declares, which is what the start-up checks saw.
  void DecodeEmbeddedPng(Raster& raster) const {
    CheckEmbeddedPngOffset();
    if (data_.size() != fileSize_) throw std::logic_error("BMP decode given part of a file holding a PNG");
    DecodePng(data_.subspan(header_.pixelOffset), name_, raster);
    if (raster.Width() != header_.width || raster.Height() != header_.height) Fail(BmpErrorCode::EmbeddedSizeMismatch);
  }

  // After ReadHeader, for a bitmap that holds its own pixels.
  void CheckLayout() {
    CheckFormat();
    channels_ = ReadMasks();
    ReadPalette();
    CheckPixelOffset();
    // Rows that are not in the file fail before any raster is sized: a forged
    // size on a short file must not take memory first.
    if (header_.width != 0 && header_.height != 0 && !IsRunLength()) CheckRowsPresent();
  }

  // The bytes from the start of the file that decoding reads at most: up to
  // the end of the last row; for a run-length stream, the longest stream an
  // encoder writes for the size (a run per pixel, an end per row, the end).
  std::uint64_t DecodeBytes() const {
    const std::uint64_t w = std::uint64_t(header_.width);
    const std::uint64_t h = std::uint64_t(header_.height);
    if (IsRunLength()) return header_.pixelOffset + 2 * w * h + 2 * h + 2;
    return std::min<std::uint64_t>(fileSize_, header_.pixelOffset + std::uint64_t(Stride()) * h);
  }

  // The header's bytes must be in memory once the file is known to hold them.
  void RequireInMemory(std::uint64_t end) const {
    if (end > data_.size()) throw std::logic_error("BMP reader given fewer bytes than the file's headers");
  }

  void ReadHeader() {
    if (fileSize_ < 2) Fail(BmpErrorCode::NotABitmap);
    RequireInMemory(2);
    if (U8(0) != 'B' || U8(1) != 'M') Fail(BmpErrorCode::NotABitmap);
    if (fileSize_ < kFileHeaderSize + 4) Fail(BmpErrorCode::TruncatedHeader);
    RequireInMemory(kFileHeaderSize + 4);
    header_.pixelOffset = U32(10);
    header_.infoSize = U32(kFileHeaderSize);
    switch (header_.infoSize) {
      case kCoreHeaderSize:
      case kOs2ShortHeaderSize:
      case kInfoHeaderSize:
      case kRgbMasksHeaderSize:
      case kRgbaMasksHeaderSize:
      case kOs2HeaderSize:
      case kV4HeaderSize:
      case kV5HeaderSize:
        break;
      default:
        Fail(BmpErrorCode::NotABitmap);
    }
    if (fileSize_ < kFileHeaderSize + header_.infoSize) Fail(BmpErrorCode::TruncatedHeader);
    RequireInMemory(kFileHeaderSize + header_.infoSize);

    const std::size_t info = kFileHeaderSize;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    if (IsOs2Core()) {
      width = U16(info + 4);
      height = U16(info + 6);
      planes = U16(info + 8);
      header_.bitCount = U16(info + 10);
    } else {
      width = static_cast<std::int32_t>(U32(info + 4));
      height = static_cast<std::int32_t>(U32(info + 8));
      planes = U16(info + 12);
      header_.bitCount = U16(info + 14);
      if (header_.infoSize > kOs2ShortHeaderSize) {
        header_.compression = U32(info + kCompressionField);
        header_.colorsUsed = U32(info + kColorsUsedField);
      }
    }
    if (planes != 1) Fail(BmpErrorCode::BadPlanes);
    if (width < 0) Fail(BmpErrorCode::BadSize);
    header_.topDown = height < 0;
    height = height < 0 ? -height : height;
    // Each side on its own too: a zero width must not let any height through.
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels) Fail(BmpErrorCode::TooLarge);
    header_.width = static_cast<int>(width);
    header_.height = static_cast<int>(height);
    header_.paletteStart = kFileHeaderSize + header_.infoSize;
    if (header_.infoSize == kV5HeaderSize && U32(info + kColorSpaceField) == kProfileEmbedded) {
      header_.profileStart = info + std::size_t{U32(info + kProfileDataField)};
    }
  }

  void CheckFormat() const {
    if (HoldsJpeg()) Fail(BmpErrorCode::HoldsJpeg);
    const int bits = header_.bitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
      Fail(BmpErrorCode::UnsupportedBitCount);
    }
    switch (header_.compression) {
      case kRgb:
        return;
      case kRle8:
      case kRle4:
        if (bits != (header_.compression == kRle8 ? 8 : 4)) Fail(BmpErrorCode::CompressionMismatch);
        // Run-length data is defined from the bottom row up only.
        if (header_.topDown) Fail(BmpErrorCode::TopDownCompressed);
        return;
      case kBitFields:
      case kAlphaBitFields:
        if (IsOs2()) Fail(BmpErrorCode::UnsupportedCompression);  // Huffman 1D
        if (bits != 16 && bits != 32) Fail(BmpErrorCode::CompressionMismatch);
        return;
      default:  // OS/2 RLE24, CMYK and unknown codes
        Fail(BmpErrorCode::UnsupportedCompression);
    }
  }

  std::array<Channel, 3> ReadMasks() {
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
    if (HasMasks()) {
      const std::size_t at = kFileHeaderSize + kMasksField;
      if (header_.infoSize == kInfoHeaderSize) {
        // The masks follow the 40-byte header; with alpha there are four.
        const std::size_t count = header_.compression == kAlphaBitFields ? 4 : 3;
        header_.paletteStart += count * 4;
        if (fileSize_ < header_.paletteStart) Fail(BmpErrorCode::TruncatedMasks);
        RequireInMemory(header_.paletteStart);
      }
      for (std::size_t i = 0; i < 3; ++i) masks[i] = U32(at + 4 * i);
    } else if (header_.bitCount == 16) {
      masks = {0x7C00, 0x03E0, 0x001F};
    } else {
      masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }

    std::array<Channel, 3> channels;
    if (header_.bitCount != 16 && header_.bitCount != 32) return channels;
    const std::uint64_t pixelBits = (std::uint64_t{1} << header_.bitCount) - 1;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::uint32_t mask = masks[i];
      if (mask == 0) continue;  // the channel is absent and stays 0
      const int shift = std::countr_zero(mask);
      const std::uint32_t max = mask >> shift;
      if ((mask & ~pixelBits) != 0 || (max & (max + 1)) != 0) Fail(BmpErrorCode::BadMasks);
      channels[i] = {shift, max, {}};
    }
    for (Channel& channel : channels) {
      if (channel.max > 0xFFFF) continue;  // wider channels are scaled pixel by pixel
      channel.levels.resize(channel.max + 1);
      for (std::uint32_t v = 0; v <= channel.max; ++v) channel.levels[v] = Scale(v, channel.max);
    }
    return channels;
  }

  void ReadPalette() {
    if (header_.bitCount > 8) return;  // a palette of a true-colour bitmap is only a hint for displays
    const std::size_t entrySize = IsOs2Core() ? 3 : 4;
    const std::uint64_t fullSize = std::uint64_t{1} << header_.bitCount;
    // OS/2 1.x files have no count: their palette fills the space before the pixels.
    const std::uint64_t declared = header_.colorsUsed == 0 || IsOs2Core() ? fullSize : header_.colorsUsed;
    const std::uint64_t room =
        header_.pixelOffset > header_.paletteStart ? (header_.pixelOffset - header_.paletteStart) / entrySize : 0;
    if (declared > fullSize && declared > room) Fail(BmpErrorCode::BadPaletteSize);
    // A palette shorter than it claims is cut by the pixel data that follows it.
    const std::uint64_t count = std::min({declared, fullSize, room});
    if (header_.paletteStart + count * entrySize > fileSize_) Fail(BmpErrorCode::TruncatedPalette);
    RequireInMemory(header_.paletteStart + count * entrySize);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = Bytes(header_.paletteStart + i * entrySize);
      palette_[i] = {entry[0], entry[1], entry[2]};
    }
  }

  void CheckPixelOffset() const {
    if (header_.pixelOffset < header_.paletteStart || header_.pixelOffset > fileSize_) {
      Fail(BmpErrorCode::BadPixelOffset);
    }
  }

  std::size_t Stride() const {
    return static_cast<std::size_t>((std::uint64_t(header_.width) * header_.bitCount + 31) / 32 * 4);
  }

  // The last row may miss its padding; every other byte of the rows must be there.
  void CheckRowsPresent() const {
    const std::uint64_t lastRow = (std::uint64_t(header_.width) * header_.bitCount + 7) / 8;
    const std::uint64_t needed = std::uint64_t(Stride()) * (header_.height - 1) + lastRow;
    if (needed > fileSize_ - header_.pixelOffset) Fail(BmpErrorCode::TruncatedPixels);
  }

  int DestRow(int stored) const { return header_.topDown ? stored : header_.height - 1 - stored; }

  void DecodeRows(Raster& raster, const std::array<Channel, 3>& channels) const {
    for (int stored = 0; stored < header_.height; ++stored) {
      const std::uint8_t* src = Bytes(header_.pixelOffset + stored * Stride());
      std::uint8_t* dst = raster.ScanLine(DestRow(stored)).data();
      switch (header_.bitCount) {
        case 24:
          std::memcpy(dst, src, raster.RowBytes());  // stored blue, green, red like the raster
          break;
        case 16:
        case 32:
          DecodeMaskedRow(src, dst, channels);
          break;
        case 8:
          DecodeIndexedRow8(src, dst);
          break;
        default:
          DecodeIndexedRow(src, dst);
      }
    }
  }

  void DecodeIndexedRow8(const std::uint8_t* src, std::uint8_t* dst) const {
    for (int x = 0; x < header_.width; ++x, dst += 3) {
      const Bgr& colour = palette_[src[x]];
      dst[0] = colour[0];
      dst[1] = colour[1];
      dst[2] = colour[2];
    }
  }

  // 1, 2 and 4 bits: the leftmost pixel sits in the high bits of each byte.
  void DecodeIndexedRow(const std::uint8_t* src, std::uint8_t* dst) const {
    const int bits = header_.bitCount;
    const int perByte = 8 / bits;
    const unsigned indexMask = (1u << bits) - 1;
    for (int x = 0; x < header_.width; ++x, dst += 3) {
      const int shift = 8 - bits * (x % perByte + 1);
      const Bgr& colour = palette_[(src[x / perByte] >> shift) & indexMask];
      std::memcpy(dst, colour.data(), 3);
    }
  }

  // v * 255 / max rounded to the nearest integer: both ends of the channel's range map
  // to 0 and 255 and every step in between to its nearest 8-bit level.
  static std::uint8_t Scale(std::uint32_t value, std::uint32_t max) {
    if (max == 0) return 0;
    return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + max / 2) / max);
  }

  static std::uint8_t Component(std::uint32_t pixel, const Channel& channel) {
    const std::uint32_t value = (pixel >> channel.shift) & channel.max;
    return channel.levels.empty() ? Scale(value, channel.max) : channel.levels[value];
  }

  void DecodeMaskedRow(const std::uint8_t* src, std::uint8_t* dst, const std::array<Channel, 3>& channels) const {
    const bool wide = header_.bitCount == 32;
    for (int x = 0; x < header_.width; ++x, dst += 3) {
      const std::uint32_t pixel = wide ? std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 |
                                             std::uint32_t{src[2]} << 16 | std::uint32_t{src[3]} << 24
                                       : std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8;
      src += wide ? 4 : 2;
      dst[0] = Component(pixel, channels[2]);
      dst[1] = Component(pixel, channels[1]);
      dst[2] = Component(pixel, channels[0]);
    }
  }

  // Run-length streams: pairs of bytes. A count n > 0 repeats the next byte's colour
  // (RLE4: its two nibbles in turn) n times. A count of 0 is an escape: 0 ends the row,
  // 1 ends the bitmap, 2 moves right and up by the next two bytes, n >= 3 introduces n
  // literal pixels padded to a 16-bit boundary. Pixels the stream skips stay black.
  // A stream that simply stops before its end-of-bitmap marker leaves the remaining
  // pixels black, as the platform and other common decoders do, since some encoders
  // omit the marker. Runs are clipped at the row end and dropped past the last row,
  // as those decoders do too: encoders write runs that cover the row padding
  // (ImageMagick pads odd widths this way). A move to a position outside the image,
  // however, only comes from corrupt data and is refused.
  void DecodeRunLength(Raster& raster) const {
    const bool rle4 = header_.compression == kRle4;
    std::size_t at = header_.pixelOffset;
    std::size_t end = data_.size();
    // A colour profile stored after the pixels ends a stream that lacks its end marker.
    if (header_.profileStart > at && header_.profileStart < end) end = header_.profileStart;
    int x = 0;
    int y = 0;  // stored row, counted from the bottom
    while (end - at >= 2) {
      const unsigned count = U8(at);
      const unsigned value = U8(at + 1);
      at += 2;
      if (count > 0) {
        PaintRun(raster, x, y, count, [&](unsigned i) { return !rle4 ? value : Nibble(value, i); });
      } else if (value == 0) {  // end of row
        x = 0;
        y = std::min(y + 1, header_.height);
      } else if (value == 1) {  // end of bitmap
        return;
      } else if (value == 2) {  // move
        if (end - at < 2) Fail(BmpErrorCode::TruncatedPixels);
        x += U8(at);
        y += U8(at + 1);
        at += 2;
        if (x > header_.width || y > header_.height) Fail(BmpErrorCode::MoveOutsideImage);
      } else {  // literal pixels
        const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
        if (end - at < bytes) Fail(BmpErrorCode::TruncatedPixels);
        const std::uint8_t* src = Bytes(at);
        PaintRun(raster, x, y, value, [&](unsigned i) { return !rle4 ? src[i] : Nibble(src[i / 2], i); });
        // The padding byte of the very last run may be missing.
        at += std::min(bytes + bytes % 2, end - at);
      }
    }
  }

  // RLE4 pixel i of a run takes the high nibble of its byte when i is even.
  static unsigned Nibble(unsigned byte, unsigned i) { return i % 2 == 0 ? byte >> 4 : byte & 0x0F; }

  // Paints the part of a run of count pixels, the i-th with palette index indexOf(i),
  // that lies inside the image, and moves x along; x never passes the row end.
  template <typename IndexOf>
  void PaintRun(Raster& raster, int& x, int y, unsigned count, IndexOf indexOf) const {
    if (y >= header_.height) return;
    const unsigned shown = std::min(count, static_cast<unsigned>(header_.width - x));
    std::uint8_t* dst = raster.ScanLine(DestRow(y)).data() + static_cast<std::size_t>(x) * 3;
    for (unsigned i = 0; i < shown; ++i, dst += 3) std::memcpy(dst, palette_[indexOf(i)].data(), 3);
    x += static_cast<int>(shown);
  }

  std::span<const std::byte> data_;
  std::uint64_t fileSize_;
  const std::string& name_;
  Header header_;
  std::array<Channel, 3> channels_;
  Palette palette_{};
};

}  // namespace

// Each code's shared code and text, in the order of BmpErrorCode. A file
// that is no bitmap at all fails in the platform's own words, which stay as
// they are in every language.
constexpr ReaderErrorRow<BmpErrorCode> kBmpErrors[] = {
    {BmpErrorCode::NotABitmap, SourceErrorCode::NotASource, "Bitmap image is not valid", false},
    {BmpErrorCode::TruncatedHeader, SourceErrorCode::Truncated, TrNoop("bitmap header is truncated")},
    {BmpErrorCode::BadPlanes, SourceErrorCode::Corrupt, TrNoop("number of colour planes is not 1")},
    {BmpErrorCode::BadSize, SourceErrorCode::Corrupt, TrNoop("image width is negative")},
    {BmpErrorCode::TooLarge, SourceErrorCode::TooLarge, TrNoop("image is too large")},
    {BmpErrorCode::UnsupportedBitCount, SourceErrorCode::Unsupported,
     TrNoop("number of bits per pixel is not supported")},
    {BmpErrorCode::UnsupportedCompression, SourceErrorCode::Unsupported, TrNoop("compression method is not supported")},
    {BmpErrorCode::CompressionMismatch, SourceErrorCode::Corrupt,
     TrNoop("compression method does not fit the bits per pixel")},
    {BmpErrorCode::TopDownCompressed, SourceErrorCode::Corrupt,
     TrNoop("top-down bitmap cannot be run-length compressed")},
    {BmpErrorCode::TruncatedMasks, SourceErrorCode::Truncated, TrNoop("colour masks are truncated")},
    {BmpErrorCode::BadMasks, SourceErrorCode::Corrupt, TrNoop("colour masks are invalid")},
    {BmpErrorCode::BadPaletteSize, SourceErrorCode::Corrupt, TrNoop("colour palette size is invalid")},
    {BmpErrorCode::TruncatedPalette, SourceErrorCode::Truncated, TrNoop("colour palette is truncated")},
    {BmpErrorCode::BadPixelOffset, SourceErrorCode::Corrupt, TrNoop("pixel data offset is invalid")},
    {BmpErrorCode::TruncatedPixels, SourceErrorCode::Truncated, TrNoop("pixel data is truncated")},
    {BmpErrorCode::MoveOutsideImage, SourceErrorCode::Corrupt, TrNoop("run-length data moves outside the image")},
    {BmpErrorCode::HoldsJpeg, SourceErrorCode::Unsupported,
     TrNoop("bitmap holds a JPEG image, which cannot be read (save the frame as a plain BMP or as PNG)")},
    {BmpErrorCode::EmbeddedSizeMismatch, SourceErrorCode::Corrupt,
     TrNoop("PNG image inside the bitmap does not have the bitmap's size")},
};
static_assert(ListsEveryCode(kBmpErrors, BmpErrorCode::EmbeddedSizeMismatch));

const ReaderErrorRow<BmpErrorCode>& ErrorRowOf(BmpErrorCode code) { return kBmpErrors[static_cast<std::size_t>(code)]; }

FrameHeader ProbeBmp(FrameBytes bytes, const std::string& name) {
  return BmpDecoder(bytes.head, bytes.fileSize, name).Probe();
}

void DecodeBmpInto(FrameBytes bytes, const std::string& name, Raster& raster) {
  BmpDecoder(bytes.head, bytes.fileSize, name).DecodeInto(raster);
}

Raster DecodeBmp(std::span<const std::byte> data, const std::string& name) {
  Raster raster;
  DecodeBmpInto({data, data.size()}, name, raster);
  return raster;
}

}  // namespace tavrin
