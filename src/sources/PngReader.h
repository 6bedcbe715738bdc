#pragma once
// Reads PNG images into 24-bit rasters, in every variant the format has: grey,
// grey with alpha, truecolour with and without alpha, palette; 1, 2, 4, 8 and
// 16 bits per sample; Adam7-interlaced or not; transparency from an alpha
// channel or a tRNS chunk. The screen has no transparency, so every pixel is
// composited over black (colour * alpha), and 16-bit samples are rounded to the
// nearest 8-bit level. Colour-space chunks (gAMA, cHRM, sRGB, iCCP) are not
// applied: the raster holds the stored sample values, as a BMP frame does.
//
// The decoding itself is libspng's.
#include <cstddef>
#include <span>
#include <string>

#include "raster/Raster.h"
#include "sources/SourceError.h"
#include "sources/StillFrame.h"

namespace tavrin {

enum class PngErrorCode {
  NotAPng,          // no PNG signature
  TruncatedHeader,  // the file ends inside IHDR
  BadHeader,        // IHDR missing or holding impossible values
  TooLarge,         // more pixels than any frame could sensibly have
  BadChecksum,      // a chunk's CRC does not match its contents
  BadChunk,         // a chunk out of order, repeated, too long or otherwise malformed
  BadPalette,       // palette missing, repeated, or an index beyond its end
  TruncatedPixels,  // the file or the image data ends before the last row
  BadPixelData,     // the compressed image data or a row filter is corrupt
  Invalid,          // anything else the decoder refuses
};

// The code's row of the reader's table (SourceError.h: Describe gives its text).
const ReaderErrorRow<PngErrorCode>& ErrorRowOf(PngErrorCode code);

class PngError : public ReaderError<PngErrorCode> {
 public:
  using ReaderError::ReaderError;
  PngErrorCode pngCode() const { return readerCode(); }
};

// True when the data begins with the 8-byte PNG signature.
bool HasPngSignature(std::span<const std::byte> data);

// The size a PNG declares, read from its header after the same checks and
// limits as a full decode applies to it; name is used in error messages.
RasterSize ProbePng(std::span<const std::byte> data, const std::string& name);

// The still reader's two halves (StillFrame.h). The header holds the size;
// an error can hide anywhere in the compressed rows, so the start-up decodes
// the whole file to check it.
FrameHeader ProbePngFrame(FrameBytes bytes, const std::string& name);
void DecodePngFrame(FrameBytes bytes, const std::string& name, Raster& raster);

// Decodes a PNG held in memory into raster, which takes the image's size (its
// storage is reused when large enough). Throws PngError naming the file.
void DecodePng(std::span<const std::byte> data, const std::string& name, Raster& raster);
Raster DecodePng(std::span<const std::byte> data, const std::string& name);

}  // namespace tavrin
