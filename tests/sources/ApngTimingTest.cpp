/*
 * Checks how the frame delays of an animated PNG become display times: a delay is read as a
 * fraction from a frame's fcTL chunk, and the delays are summed into start times and a total
 * duration. The helpers build the chunks byte by byte, so that a case can cut or falsify them.
 * Delays that cannot be summed must throw an Error that names the file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FrameTicks.h"
#include "common/Error.h"
#include "sources/ApngTiming.h"

namespace tavrin {
namespace {

// Writes the highest byte first and keeps the low 8 bits of each shift: 0x1234 in two bytes gives
// 0x12, then 0x34.
void PutBigEndian(std::vector<std::byte>& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(std::byte(value >> shift));
}

// A chunk as a PNG stores it; its CRC is left 0, which readers of the
// delay ignore.
std::vector<std::byte> Chunk(std::uint32_t length, const char* type, const std::vector<std::byte>& data) {
  // The length is a parameter of its own and not taken from data, so a case can claim a length
  // that the data does not have.
  std::vector<std::byte> chunk;
  PutBigEndian(chunk, length, 4);
  for (int i = 0; i < 4; ++i) chunk.push_back(std::byte(type[i]));
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBigEndian(chunk, 0, 4);
  return chunk;
}

// Gives 26 bytes: five fields of 4, two delay fields of 2 and two single bytes. Frame passes the
// same 26 as the chunk's length, so the two have to change together.
std::vector<std::byte> ControlData(std::uint16_t delayNum, std::uint16_t delayDen) {
  std::vector<std::byte> data;
  for (const std::uint32_t field : {7u, 256u, 192u, 0u, 0u}) PutBigEndian(data, field, 4);  // sequence, size, offsets
  PutBigEndian(data, delayNum, 2);
  PutBigEndian(data, delayDen, 2);
  data.push_back(std::byte{0});  // dispose
  data.push_back(std::byte{0});  // blend
  return data;
}

// A frame as the demuxer hands it over: its fcTL chunk, then image data.
std::vector<std::byte> Frame(std::uint16_t delayNum, std::uint16_t delayDen) {
  std::vector<std::byte> frame = Chunk(26, "fcTL", ControlData(delayNum, delayDen));
  const std::vector<std::byte> image = Chunk(4, "fdAT", std::vector<std::byte>(4));
  frame.insert(frame.end(), image.begin(), image.end());
  return frame;
}

TEST(ApngTiming, TheFrameControlChunkGivesTheDelayExactly) {
  struct ChunkCase {
    std::string what;
    std::vector<std::byte> frame;
    std::optional<Seconds> delay;
  };
  std::vector<std::byte> cut = Frame(1, 30);
  // Keeps the 8 bytes of length and type and 25 of the 26 data bytes. Both delay fields are still
  // whole, yet the chunk must be refused.
  cut.resize(8 + 25);
  std::vector<std::byte> longLength = Frame(1, 30);
  // Changes the highest byte of the length, so 26 becomes 0xFF00001A.
  longLength[0] = std::byte{0xFF};
  // The "image data first" case has 40 bytes of data, enough to read a delay from, so only the
  // check of the chunk type can refuse it. The "shorter length" case likewise holds a whole delay
  // behind a wrong length.
  const std::vector<ChunkCase> cases = {
      {"1/30 s", Frame(1, 30), Seconds{1, 30}},
      {"1001/24000 s", Frame(1001, 24000), Seconds{1001, 24000}},
      {"a denominator of 0 means hundredths", Frame(7, 0), Seconds{7, 100}},
      {"no delay", Frame(0, 30), Seconds{0, 1}},
      {"the longest delay", Frame(65535, 1), Seconds{65535, 1}},
      {"the chunk alone", Chunk(26, "fcTL", ControlData(1, 25)), Seconds{1, 25}},
      {"cut inside the chunk", cut, std::nullopt},
      {"a length that is not the chunk's", longLength, std::nullopt},
      {"a shorter length", Chunk(20, "fcTL", ControlData(1, 30)), std::nullopt},
      {"image data first", Chunk(4, "fdAT", std::vector<std::byte>(40)), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Seconds> delay = FrameControlDelay(c.frame);
    ASSERT_EQ(delay.has_value(), c.delay.has_value());
    if (delay) {
      EXPECT_TRUE(*delay == *c.delay) << delay->num << "/" << delay->den;
    }
  }
}

TEST(ApngTiming, DelaysAddUpExactly) {
  struct DelaysCase {
    std::string what;
    std::vector<Seconds> delays;
    std::vector<std::int64_t> ticks;
    Seconds duration;
  };
  // From frame 200 on, these ticks differ from 24 frames/s's.
  std::vector<Seconds> ntsc(240, Seconds{1001, 24000});
  std::vector<std::int64_t> ntscTicks;
  // There are 60 ticks to a second and the division rounds down. Index 201 gives 503.0025 and so
  // tick 503, where 24 frames/s would give 502.5 and tick 502.
  for (std::int64_t i = 0; i < 240; ++i) ntscTicks.push_back(60 * i * 1001 / 24000);
  // In the mixed case the frames start at 0, 1/100, 13/300 and 13/300 s, which is 0, 0.6, 2.6 and
  // 2.6 ticks, rounded down to 0, 0, 2, 2. The last delay moves no start and counts only in the
  // duration: 13/300 + 30/300 = 43/300.
  const std::vector<DelaysCase> cases = {
      {"1/30 s each", std::vector<Seconds>(6, {1, 30}), {0, 2, 4, 6, 8, 10}, {6, 30}},
      {"24000/1001", ntsc, ntscTicks, {240 * 1001, 24000}},
      // A zero delay shows the next frame at once: both are on one tick.
      {"mixed fractions and no delay", {{1, 100}, {1, 30}, {0, 1}, {1, 10}}, {0, 0, 2, 2}, {43, 300}},
      {"one frame", {{1, 2}}, {0}, {1, 2}},
  };
  for (const DelaysCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameTimes times = ApngFrameTimes(c.delays, "anim.png");
    EXPECT_EQ(Ticks(times), c.ticks);
    EXPECT_TRUE(times.duration == c.duration) << times.duration.num << "/" << times.duration.den;
  }
}

TEST(ApngTiming, DelaysThatCannotBeAddedUpAreRefusedNamingTheFile) {
  // Three 16-bit primes: their product is beyond 31 bits.
  EXPECT_THAT(
      [] {
        // Different primes share no factor, so the smallest common denominator is their full
        // product.
        ApngFrameTimes(std::vector<Seconds>{{1, 65521}, {1, 65519}, {1, 65497}}, "anim.png");
      },
      testing::ThrowsMessage<Error>(
          testing::StrEq("anim.png: the frames' delays are in too many different fractions of a second")));
  // Each frame at the longest delay, for longer than any clip is read.
  EXPECT_THAT(
      [] {
        // 5000 delays of 65535 s make 327675000 s, above the limit of 268435456 s that the message
        // names.
        ApngFrameTimes(std::vector<Seconds>(5000, {65535, 1}), "anim.png");
      },
      testing::ThrowsMessage<Error>(
          testing::StrEq("anim.png: the frames' timestamps span more than 268435456 seconds")));
}

}  // namespace
}  // namespace tavrin
