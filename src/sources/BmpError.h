#pragma once
// What can be wrong with a BMP file, as one list of codes (their table of
// shared codes and texts is BmpReader.cpp's), and the error the reader
// raises: a SourceError carrying this finer code too.
#include <string>

#include "sources/SourceError.h"

namespace tavrin {

enum class BmpErrorCode {
  NotABitmap,              // no "BM" signature or an info header of unknown size
  TruncatedHeader,         // the file ends inside the file or info header
  BadPlanes,               // colour planes other than 1
  BadSize,                 // negative width
  TooLarge,                // more pixels than any frame could sensibly have
  UnsupportedBitCount,     // bits per pixel other than 1, 2, 4, 8, 16, 24, 32
  UnsupportedCompression,  // Huffman, RLE24, CMYK, unknown codes
  CompressionMismatch,     // e.g. RLE8 on a 4-bit bitmap, bit fields on 24 bits
  TopDownCompressed,       // run-length data in a top-down bitmap
  TruncatedMasks,          // the file ends inside the colour masks
  BadMasks,                // a mask with gaps or with bits outside the pixel
  BadPaletteSize,          // more colours than the file can hold
  TruncatedPalette,        // the file ends inside the palette
  BadPixelOffset,          // pixel data said to start inside the headers or past the end
  TruncatedPixels,         // the file ends before the last row or inside a run
  MoveOutsideImage,        // a run-length move to a position outside the image
  HoldsJpeg,               // the pixel data is a JPEG image
  EmbeddedSizeMismatch,    // the PNG image inside has another size than the header
};

// The code's row of the reader's table (SourceError.h: Describe gives its text).
const ReaderErrorRow<BmpErrorCode>& ErrorRowOf(BmpErrorCode code);

class BmpError : public ReaderError<BmpErrorCode> {
 public:
  using ReaderError::ReaderError;
  BmpErrorCode bmpCode() const { return readerCode(); }
};

}  // namespace tavrin
