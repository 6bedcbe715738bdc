/*
 * Checks the key frame compressor from both ends: CompressZLIB, which fills a TZLIB record with a
 * stream padded to four bytes, and DeflateBuffer, which returns the bare stream. The bare stream
 * serves as the reference for the padded one, and zlib's own uncompress confirms that it decodes
 * to the input. The remaining tests cover bad sizes, the growth of the output block, and failing
 * allocations, which a counting allocator passed through DeflateSetup provokes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "encode/ZlibCompress.h"

namespace tavrin {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Bytes of a key frame: horizontal gradients with a little noise, as b15
// words in little-endian order.
std::vector<std::uint8_t> KeyFrameBytes(std::size_t pixels, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < pixels; ++i) {
    // The column goes in bits 0 to 4, the row in bits 5 to 9 and the noise, 0 to 2, from bit 10.
    // Pixel 264 is column 8 of row 1, so without noise its word is 0x8000 | 1 | 32 = 0x8021,
    // stored as 0x21, 0x80.
    const auto word = static_cast<std::uint16_t>(0x8000 | (i % 256 / 8) | (i / 256 % 32) << 5 | (rng() % 3) << 10);
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return bytes;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

std::vector<std::uint8_t> Inflate(const std::uint8_t* stream, std::size_t size, std::size_t expectedSize) {
  // The spare byte exposes a stream that decodes to more than expected: one byte too many changes
  // the returned size, and more than that makes uncompress fail.
  std::vector<std::uint8_t> out(expectedSize + 1);
  uLongf outSize = out.size();
  EXPECT_EQ(uncompress(out.data(), &outSize, stream, size), Z_OK);
  out.resize(outSize);
  return out;
}

TEST(ZlibCompress, KeyFrameRoundTripsThroughInflateWithHeaderAndZeroPadding) {
  TZLIB z;
  z.InData = KeyFrameBytes(256 * 192, 1);
  z.InSize = static_cast<std::int32_t>(z.InData.size());
  CompressZLIB(z);

  const DeflatedBlock stream = DeflateBuffer(z.InData);
  ASSERT_GT(stream.size, 2u);
  EXPECT_EQ(stream.data[0], 0x78);
  EXPECT_EQ(stream.data[1], 0x01);
  EXPECT_EQ(z.OutSize, static_cast<std::int32_t>((stream.size + 3) / 4 * 4));
  // This has to stop the test on a mismatch, because the comparison below reads stream.size bytes
  // from OutData.
  ASSERT_EQ(z.OutData.size(), static_cast<std::size_t>(z.OutSize));
  EXPECT_TRUE(std::equal(stream.data.get(), stream.data.get() + stream.size, z.OutData.begin()));
  for (std::size_t i = stream.size; i < z.OutData.size(); ++i) EXPECT_EQ(z.OutData[i], 0);
  EXPECT_EQ(Inflate(z.OutData.data(), stream.size, z.InData.size()), z.InData);
}

TEST(ZlibCompress, OutSizeIsTheStreamLengthRoundedUpToFour) {
  // Random bytes barely compress, so successive input lengths give every
  // stream length modulo 4, among them 400 and 401.
  bool saw400 = false;
  bool saw401 = false;
  for (std::size_t n = 370; n < 400; ++n) {
    TZLIB z;
    z.InData = RandomBytes(n, static_cast<unsigned>(n));
    z.InSize = static_cast<std::int32_t>(n);
    CompressZLIB(z);
    const std::size_t streamSize = DeflateBuffer(z.InData).size;
    SCOPED_TRACE(streamSize);
    const std::size_t padded = (streamSize + 3) / 4 * 4;
    EXPECT_EQ(z.OutSize, static_cast<std::int32_t>(padded));
    EXPECT_EQ(Inflate(z.OutData.data(), streamSize, n), z.InData);
    for (std::size_t i = streamSize; i < padded; ++i) EXPECT_EQ(z.OutData[i], 0);
    // The two flags prove that the loop met both edge lengths: 400 is already a multiple of four
    // and gains no padding, while 401 becomes 404 / 4 * 4 = 404.
    saw400 |= streamSize == 400 && z.OutSize == 400;
    saw401 |= streamSize == 401 && z.OutSize == 404;
  }
  EXPECT_TRUE(saw400);
  EXPECT_TRUE(saw401);
}

TEST(ZlibCompress, NoInputProducesNothing) {
  for (std::int32_t inSize : {0, -1}) {
    SCOPED_TRACE(inSize);
    TZLIB z;
    z.InData = {1, 2, 3};
    z.InSize = inSize;
    // Values that CompressZLIB would not produce here: OutSize must be reset to 0, while OutData
    // must keep its old bytes.
    z.OutSize = 77;
    z.OutData = {9, 9};
    CompressZLIB(z);
    EXPECT_EQ(z.OutSize, 0);
    EXPECT_EQ(z.OutData, (std::vector<std::uint8_t>{9, 9}));
  }
}

TEST(ZlibCompress, InSizeBeyondInDataIsAnError) {
  TZLIB z;
  z.InData = {1, 2, 3};
  z.InSize = 4;
  EXPECT_THAT([&] { CompressZLIB(z); },
              ThrowsMessage<Error>(StrEq("Key frame compression: InSize is 4 bytes but InData holds only 3")));
  EXPECT_EQ(z.OutSize, 0);
}

TEST(ZlibCompress, FirstCapacityIsInputPlusATenthPlus12RoundedTo256) {
  // 98304 + 9830 + 12 = 108146, which rounds up to 423 * 256 = 108288.
  EXPECT_EQ(zlib_detail::FirstCapacity(98304), 108288u);
  EXPECT_EQ(zlib_detail::FirstCapacity(0), 256u);
  EXPECT_EQ(zlib_detail::FirstCapacity(244), 512u);  // 244 + 24 + 12 = 280
}

TEST(ZlibCompress, OutputThatOutgrowsItsBlockGivesTheSameStream) {
  const auto input = KeyFrameBytes(4000, 2);
  const DeflatedBlock normal = DeflateBuffer(input);
  // Start sizes far below what the 8000 input bytes need, on both sides of the 256-byte rounding
  // step, so the block has to grow while the stream is being written.
  for (std::size_t capacity : {1u, 100u, 257u}) {
    SCOPED_TRACE(capacity);
    const DeflatedBlock grown = zlib_detail::DeflateBuffer(input, {.initialCapacity = capacity});
    ASSERT_EQ(grown.size, normal.size);
    EXPECT_TRUE(std::equal(grown.data.get(), grown.data.get() + grown.size, normal.data.get()));
  }
}

// Hands out allocations until the budget is spent, then fails; counts what is
// given back, so a leak shows as a difference.
struct AllocationBudget {
  int remaining = 0;
  int live = 0;
};

voidpf BudgetAlloc(voidpf opaque, uInt items, uInt size) {
  auto* budget = static_cast<AllocationBudget*>(opaque);
  // A refused request changes neither counter, so live still equals the number of blocks to be
  // given back.
  if (budget->remaining == 0) return Z_NULL;
  --budget->remaining;
  ++budget->live;
  return zlib_detail::ZeroedAlloc(nullptr, items, size);
}

void BudgetFree(voidpf opaque, voidpf address) {
  --static_cast<AllocationBudget*>(opaque)->live;
  zlib_detail::ZeroedFree(nullptr, address);
}

TEST(ZlibCompress, LibraryFailureRaisesTheCompressionErrorAndFreesEverything) {
  const auto input = KeyFrameBytes(1000, 3);
  // Each budget fails one allocation later than the one before, so the clean-up has to release
  // from none up to four blocks.
  for (int budget : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(budget);
    AllocationBudget state{budget, 0};
    const zlib_detail::DeflateSetup setup{zlib_detail::FirstCapacity(input.size()), BudgetAlloc, BudgetFree, &state};
    EXPECT_THAT([&] { zlib_detail::DeflateBuffer(input, setup); },
                ThrowsMessage<ECompressionError>(StrEq("ZLIB compress error!!")));
    EXPECT_EQ(state.live, 0);
  }
  // With enough budget the same allocator must succeed, which shows that the errors above came
  // from the refusals, and the success path must give every block back too.
  AllocationBudget plenty{100, 0};
  const zlib_detail::DeflateSetup setup{zlib_detail::FirstCapacity(input.size()), BudgetAlloc, BudgetFree, &plenty};
  EXPECT_GT(zlib_detail::DeflateBuffer(input, setup).size, 0u);
  EXPECT_EQ(plenty.live, 0);
}

TEST(ZlibCompress, CheckZResultPassesNonNegativeCodes) {
  EXPECT_EQ(CheckZResult(Z_OK), Z_OK);
  EXPECT_EQ(CheckZResult(Z_STREAM_END), Z_STREAM_END);
  EXPECT_THROW(CheckZResult(Z_BUF_ERROR), ECompressionError);
  // EXPECT_THROW also accepts derived types, so this line asks only that the error can be caught
  // as EZlibError.
  EXPECT_THROW(CheckZResult(Z_MEM_ERROR), EZlibError);
}

}  // namespace
}  // namespace tavrin
