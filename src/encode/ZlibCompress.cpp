#include "encode/ZlibCompress.h"

#include <limits>
#include <new>
#include <string>

#include "common/Translate.h"

namespace tavrin {

namespace {

constexpr int kLevel = 1;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kGrowthStep = 256;

// zlib counts bytes in uInt; keep the first estimate and every growth step
// within it.
constexpr std::size_t kMaxInput = std::numeric_limits<uInt>::max() / 2;

ZBlock AllocateBlock(std::size_t bytes) {
  ZBlock block(static_cast<std::uint8_t*>(std::malloc(bytes)));
  if (!block) throw std::bad_alloc();
  return block;
}

// Grows the block by one step keeping its contents (it may move) and points
// the stream's output at the same offset in the grown block.
void GrowOutput(z_stream& stream, ZBlock& block) {
  const auto written = static_cast<std::size_t>(stream.next_out - block.get());
  const std::size_t grown = written + stream.avail_out + kGrowthStep;
  auto* moved = static_cast<std::uint8_t*>(std::realloc(block.get(), grown));
  if (!moved) throw std::bad_alloc();
  (void)block.release();
  block.reset(moved);
  stream.next_out = moved + written;
  stream.avail_out = kGrowthStep;
}

// Runs deflate with the finish flush until the stream is complete, growing
// the output whenever it fills up.
void DeflateToEnd(z_stream& stream, ZBlock& block) {
  while (CheckZResult(deflate(&stream, Z_FINISH)) != Z_STREAM_END) GrowOutput(stream, block);
}

// Gives back the space after the stream; a failed shrink keeps the larger block.
void ShrinkTo(ZBlock& block, std::size_t size) {
  if (size == 0) return;
  if (auto* shrunk = static_cast<std::uint8_t*>(std::realloc(block.get(), size))) {
    (void)block.release();
    block.reset(shrunk);
  }
}

}  // namespace

int CheckZResult(int code) {
  if (code < 0) throw ECompressionError();
  return code;
}

namespace zlib_detail {

std::size_t FirstCapacity(std::size_t inputSize) {
  return ((inputSize + inputSize / 10 + 12) + 255) & ~std::size_t{255};
}

voidpf ZeroedAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }

void ZeroedFree(voidpf, voidpf address) { std::free(address); }

DeflatedBlock DeflateBuffer(std::span<const std::uint8_t> input, const DeflateSetup& setup) {
  if (input.size() > kMaxInput || setup.initialCapacity > kMaxInput) throw ECompressionError();
  z_stream stream{};
  stream.zalloc = setup.zalloc;
  stream.zfree = setup.zfree;
  stream.opaque = setup.opaque;
  ZBlock block = AllocateBlock(setup.initialCapacity);
  // zlib never writes through next_in; its interface just predates const.
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = block.get();
  stream.avail_out = static_cast<uInt>(setup.initialCapacity);
  CheckZResult(deflateInit2(&stream, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY));
  try {
    DeflateToEnd(stream, block);
  } catch (...) {
    deflateEnd(&stream);  // the first error is the one that counts
    throw;
  }
  CheckZResult(deflateEnd(&stream));
  const std::size_t size = stream.total_out;
  ShrinkTo(block, size);
  return {std::move(block), size};
}

}  // namespace zlib_detail

DeflatedBlock DeflateBuffer(std::span<const std::uint8_t> input) {
  return zlib_detail::DeflateBuffer(input, {.initialCapacity = zlib_detail::FirstCapacity(input.size())});
}

void CompressZLIB(TZLIB& z) {
  z.OutSize = 0;
  if (z.InSize < 1) return;
  const auto inSize = static_cast<std::size_t>(z.InSize);
  if (z.InData.size() < inSize) {
    throw Error(FormatText(Tr("Key frame compression: InSize is %1 bytes but InData holds only %2"), z.InSize,
                           z.InData.size()));
  }
  const DeflatedBlock deflated = DeflateBuffer(std::span(z.InData).first(inSize));
  if (!deflated.data || deflated.size == 0) return;
  const std::size_t padded = (deflated.size + 3) & ~std::size_t{3};
  z.OutData.assign(deflated.data.get(), deflated.data.get() + deflated.size);
  z.OutData.resize(padded, 0);
  z.OutSize = static_cast<std::int32_t>(padded);
}

}  // namespace tavrin
