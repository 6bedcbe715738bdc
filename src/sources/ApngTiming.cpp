#include "sources/ApngTiming.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "common/Translate.h"
#include "sources/SourceError.h"

namespace tavrin {
namespace {

constexpr std::size_t kChunkHeadBytes = 8;        // length and type
constexpr std::uint32_t kFrameControlBytes = 26;  // the fcTL chunk's data
constexpr std::size_t kDelayAt = 20;              // delay_num, then delay_den, within the data
constexpr std::int64_t kDefaultDelayDen = 100;    // a delay_den of 0 means hundredths

// The least common multiple of the delays' denominators, or 0 when it does
// not fit in 31 bits (each denominator is 16-bit, so the product fits in 64).
std::int64_t CommonDenominator(std::span<const Seconds> delays) {
  std::int64_t common = 1;
  for (const Seconds& delay : delays) {
    common = std::lcm(common, delay.den);
    if (common > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  return common;
}

}  // namespace

std::optional<Seconds> FrameControlDelay(std::span<const std::byte> frame) {
  if (frame.size() < kChunkHeadBytes + kFrameControlBytes) return std::nullopt;
  if (LoadBe32(frame, 0) != kFrameControlBytes || !StartsWith(frame, "fcTL", 4)) {
    return std::nullopt;
  }
  const auto delay = frame.subspan(kChunkHeadBytes + kDelayAt, 4);
  const std::int64_t den = LoadBe16(delay, 2);
  return Seconds{LoadBe16(delay, 0), den != 0 ? den : kDefaultDelayDen};
}

FrameTimes ApngFrameTimes(std::span<const Seconds> delays, const std::string& name) {
  const std::int64_t common = CommonDenominator(delays);
  if (common == 0)
    throw SourceError(SourceErrorCode::Corrupt, name,
                      Tr("the frames' delays are in too many different fractions of a second"));
  // Each delay is below 2^16 seconds, at most 2^47 units of 1/common; their
  // sum is held at the largest stamp, far past kMaxSourceSeconds, which
  // CorrectFrameTimes refuses.
  std::vector<FrameStamp> stamps;
  stamps.reserve(delays.size());
  std::int64_t at = 0;
  for (const Seconds& delay : delays) {
    const std::int64_t units = delay.num * (common / delay.den);
    stamps.push_back({at, units});
    at = std::min(at, std::numeric_limits<std::int64_t>::max() - units) + units;
  }
  return CorrectFrameTimes(stamps, ExactStamps({1, common}), name);
}

}  // namespace tavrin
