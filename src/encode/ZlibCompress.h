#pragma once
// Key frame compression: frame 0's b15 words are deflated into a zlib stream
// (level 1, deflate, 32 KiB window, memory level 8, default strategy, one
// pass with the finish flush), which the file stores padded with zero bytes to
// a multiple of 4. The stream starts with the header bytes 0x78 0x01.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "common/Error.h"

namespace tavrin {

// Any failure reported by zlib.
class EZlibError : public Error {
 public:
  using Error::Error;
};

// zlib failed while compressing.
class ECompressionError : public EZlibError {
 public:
  ECompressionError() : EZlibError("ZLIB compress error!!") {}
};

// The in/out record of one compression.
struct TZLIB {
  std::int32_t InSize = 0;            // number of input bytes taken from InData
  std::vector<std::uint8_t> InData;   // frame 0's words as little-endian bytes
  std::int32_t OutSize = 0;           // byte length of OutData (a multiple of 4), 0 when nothing was produced
  std::vector<std::uint8_t> OutData;  // the zlib stream followed by 0 .. 3 zero bytes
};

struct FreeBlock {
  void operator()(std::uint8_t* block) const noexcept { std::free(block); }
};

// A block from the general heap, released when it goes out of scope.
using ZBlock = std::unique_ptr<std::uint8_t[], FreeBlock>;

struct DeflatedBlock {
  ZBlock data;  // exactly size bytes: the whole zlib stream
  std::size_t size = 0;
};

// Returns code when it is 0 or positive; throws ECompressionError when negative.
int CheckZResult(int code);

// The zlib stream of the input in a newly allocated block. Throws
// ECompressionError when zlib fails; nothing is left allocated then.
DeflatedBlock DeflateBuffer(std::span<const std::uint8_t> input);

// Sets OutSize and OutData from the first InSize bytes of InData; OutSize 0
// and OutData untouched when InSize < 1. Throws ECompressionError when zlib
// fails (OutSize is then 0), tavrin::Error when InData is shorter than InSize.
void CompressZLIB(TZLIB& z);

namespace zlib_detail {

// The first output block size: the input plus a tenth plus 12 bytes, rounded
// up to a multiple of 256. Enough for any key frame; growth is the fallback.
std::size_t FirstCapacity(std::size_t inputSize);

// Zero-filled allocations for zlib's stream state from the general heap.
voidpf ZeroedAlloc(voidpf opaque, uInt items, uInt size);
void ZeroedFree(voidpf opaque, voidpf address);

// What DeflateBuffer fixes, open here so the growth and failure paths can be
// driven directly.
struct DeflateSetup {
  std::size_t initialCapacity = 1;  // bytes of the first output block, at least 1
  alloc_func zalloc = ZeroedAlloc;
  free_func zfree = ZeroedFree;
  voidpf opaque = nullptr;
};

DeflatedBlock DeflateBuffer(std::span<const std::uint8_t> input, const DeflateSetup& setup);

}  // namespace zlib_detail

}  // namespace tavrin
