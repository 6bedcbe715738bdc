#include "convert/SourceTiming.h"

#include <limits>

#include "common/Error.h"
#include "common/Translate.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

__extension__ typedef __int128 I128;

I128 Gcd(I128 a, I128 b) {
  if (a < 0) a = -a;
  while (b != 0) {
    const I128 rest = a % b;
    a = b;
    b = rest < 0 ? -rest : rest;
  }
  return a;
}

// floor(num / den) for den > 0.
I128 FloorDiv(I128 num, I128 den) {
  const I128 quotient = num / den;
  return (num % den != 0 && num < 0) ? quotient - 1 : quotient;
}

// A time as a fraction with a positive denominator.
struct Fraction {
  I128 num;
  I128 den;
};

Fraction Normalized(Seconds t) {
  if (t.den == 0) throw Error(Tr("A frame time has no denominator."));
  return t.den < 0 ? Fraction{-I128{t.num}, -I128{t.den}} : Fraction{t.num, t.den};
}

// Both fractions' parts are below 2^63 in magnitude (the start is kept so),
// so every product and their sum stays below 2^127.
Fraction Sum(Fraction a, Fraction b) {
  Fraction sum{a.num * b.den + b.num * a.den, a.den * b.den};
  const I128 divisor = Gcd(sum.num, sum.den);
  if (divisor > 1) {
    sum.num /= divisor;
    sum.den /= divisor;
  }
  return sum;
}

// Denominators below this leave room for 60 times a remainder below them.
constexpr I128 kTickableDenominator = I128{1} << 120;

// floor(60 * num / den) for den below kTickableDenominator, without forming
// 60 * num: the whole seconds times 60, then the ticks in the remainder.
I128 TicksOf(Fraction t) {
  const I128 seconds = FloorDiv(t.num, t.den);  // |t| is below 2^64 seconds
  const I128 rest = t.num - seconds * t.den;    // 0 <= rest < den
  return seconds * kTicksPerSecond + rest * kTicksPerSecond / t.den;
}

}  // namespace

std::int32_t SourceClock::TickAt(Seconds t, const std::string& frameName) const {
  const Fraction time = Sum({startNum_, startDen_}, Normalized(t));
  if (time.den >= kTickableDenominator) {
    throw Error(
        FormatText(Tr("%1: its time and the length of the files before it cannot be added up exactly."), frameName));
  }
  const I128 ticks = TicksOf(time);
  if (ticks < std::numeric_limits<std::int32_t>::min() || ticks > std::numeric_limits<std::int32_t>::max()) {
    throw Error(FormatText(Tr("VSync of frame %1 does not fit in 32 bits."), frameName));
  }
  return static_cast<std::int32_t>(ticks);
}

void SourceClock::StartNextFile(Seconds duration, const std::string& fileName) {
  const Fraction next = Sum({startNum_, startDen_}, Normalized(duration));
  constexpr I128 kLimit = std::numeric_limits<std::int64_t>::max();
  if (next.num > kLimit || next.num < -kLimit || next.den > kLimit) {
    throw Error(FormatText(Tr("%1: the frame times of the files before it cannot be added up exactly."), fileName));
  }
  startNum_ = static_cast<std::int64_t>(next.num);
  startDen_ = static_cast<std::int64_t>(next.den);
}

}  // namespace tavrin
