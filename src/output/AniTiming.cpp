#include "output/AniTiming.h"

#include <cstdint>
#include <limits>
#include <string>

#include "common/Error.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

__extension__ typedef unsigned __int128 U128;

// A non-negative number mantissa * 2^exponent.
struct Extended {
  U128 mantissa;
  int exponent;
};

int BitLength(U128 value) {
  int bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

// Rounds mantissa * 2^exponent to a 64-bit significand, to nearest, ties to
// even. inexactBelow says the true value is a little above the given one (a
// division left a remainder), which breaks a tie upwards.
Extended RoundToSignificand(Extended value, bool inexactBelow) {
  const int dropped = BitLength(value.mantissa) - 64;
  if (dropped <= 0) return value;
  const U128 mask = (U128{1} << dropped) - 1;
  const U128 rest = value.mantissa & mask;
  const U128 half = U128{1} << (dropped - 1);
  U128 kept = value.mantissa >> dropped;
  const bool roundUp = rest > half || (rest == half && (inexactBelow || (kept & 1) != 0));
  if (roundUp) ++kept;
  return Extended{kept, value.exponent + dropped};
}

// kTicksPerSecond / divisor, rounded: the dividend is scaled far enough that the quotient
// has more than 64 bits whatever the divisor.
Extended SixtyDividedBy(std::uint64_t divisor) {
  constexpr int kScale = 100;
  const U128 dividend = U128{kTicksPerSecond} << kScale;
  return RoundToSignificand(Extended{dividend / divisor, -kScale}, dividend % divisor != 0);
}

U128 Truncate(Extended value) {
  if (value.exponent >= 0) {
    // Anything this large is far beyond 32 bits; keep it from shifting out.
    return value.exponent >= 64 ? std::numeric_limits<U128>::max() : value.mantissa << value.exponent;
  }
  return -value.exponent >= 128 ? 0 : value.mantissa >> -value.exponent;
}

std::uint64_t Magnitude(std::int32_t value) {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

// A frame's VSync, reproduced bit for bit as the 80-bit extended format
// computes trunc((60 / fps) * i): a 64-bit significand, each of the two
// operations rounded to nearest with ties to even. Done in integers because
// long double is 64-bit on some compilers and 128-bit on some processors.
std::int32_t FrameVSync(std::int32_t sourceFps, std::int32_t frameIndex) {
  if (sourceFps == 0) throw Error("SourceFPS is zero.");
  if (frameIndex == 0) return 0;
  const Extended quotient = SixtyDividedBy(Magnitude(sourceFps));
  const Extended product =
      RoundToSignificand(Extended{quotient.mantissa * Magnitude(frameIndex), quotient.exponent}, false);
  const U128 ticks = Truncate(product);

  const bool negative = (sourceFps < 0) != (frameIndex < 0);
  const U128 limit = negative ? U128{1} << 31 : (U128{1} << 31) - 1;
  if (ticks > limit) {
    throw Error(FormatText(Tr("VSync of frame %1 at SourceFPS %2 does not fit in 32 bits."), frameIndex, sourceFps));
  }
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(ticks)) : static_cast<std::int32_t>(ticks);
}

// round(tick * 1000 / 60) = round(tick * 50 / 3), and for a whole tick that
// is (tick * 50 + 1) / 3 in integers: a remainder of 1/3 rounds down, 2/3 up.
static_assert(kTicksPerSecond == 60, "TickToMilliseconds is worked out for 60 ticks a second");
std::int64_t TickToMilliseconds(std::int64_t tick) { return (tick * 50 + 1) / 3; }

}  // namespace tavrin
