#include "sources/FrameTimes.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "common/Error.h"
#include "common/Translate.h"
#include "sources/SourceError.h"

namespace tavrin {
namespace {

// 64-bit times multiplied by 32-bit denominators. The bounds that keep every
// product below 2^127 are written where the products are formed.
__extension__ typedef __int128 Wide;

constexpr std::int64_t kMaxTerm = std::numeric_limits<std::int32_t>::max();
constexpr Wide kMaxInt64 = std::numeric_limits<std::int64_t>::max();

Wide Gcd(Wide a, Wide b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const Wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// A time in lowest terms. The bounds below keep every time well inside 64
// bits; a time outside them is a fault of this code, not of the file.
Seconds Reduced(Wide num, Wide den) {
  if (den == 0) throw std::logic_error("time with a zero denominator");
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const Wide g = Gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  if (num > kMaxInt64 || num < -kMaxInt64 || den > kMaxInt64) throw std::logic_error("time outside 64 bits");
  return {static_cast<std::int64_t>(num), static_cast<std::int64_t>(den)};
}

Seconds Sum(const Seconds& a, const Seconds& b) {
  return Reduced(Wide{a.num} * b.den + Wide{b.num} * a.den, Wide{a.den} * b.den);
}

// A positive 32-bit fraction, as containers store time bases and rates.
bool IsPositive32(const Seconds& s) { return s.num > 0 && s.den > 0 && s.num <= kMaxTerm && s.den <= kMaxTerm; }

// A unit of at most a second: together with kMaxSourceSeconds, it bounds a
// stored time's numerator by 2^28 * 2^31 and an agreement by one second.
bool IsTimeBase(const Seconds& s) { return IsPositive32(s) && s.num <= s.den; }

// Whether units of timeBase stay within kMaxSourceSeconds (units < 2^65,
// so the product stays below 2^96).
bool WithinMaxSpan(Wide units, const Seconds& timeBase) {
  return units * timeBase.num <= Wide{kMaxSourceSeconds} * timeBase.den;
}

// Whether frame i at the constant rate, i / rate, lies within limit of
// stored. stored is below 2^28 s over a denominator below 2^31, the rate
// and the limit's numerator are 32-bit, the limit's denominator is below
// 2^33 and the limit at most a second.
bool AgreesAt(const Seconds& stored, Wide i, const Seconds& rate, const Seconds& limit) {
  // A rate time past the longest span plus a second cannot agree; the ones
  // before it are below 2^60 over the rate's numerator.
  const Wide rateTime = i * rate.den;  // over rate.num
  if (rateTime > (Wide{kMaxSourceSeconds} + 1) * rate.num) return false;
  Wide diff = Wide{stored.num} * rate.num - rateTime * stored.den;  // over stored.den * rate.num, below 2^92
  if (diff < 0) diff = -diff;
  return diff * limit.den <= Wide{limit.num} * stored.den * rate.num;  // below 2^125 and 2^93
}

bool AgreesWithRate(std::span<const Seconds> stored, const Seconds& rate, const Seconds& agreement) {
  if (!IsPositive32(rate)) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!AgreesAt(stored[i], Wide(i), rate, agreement)) return false;
  }
  return true;
}

// The time of frame i at the constant rate: i / rate.
Seconds AtRate(std::size_t i, const Seconds& rate) { return Reduced(Wide(i) * rate.den, rate.num); }

// The last frame's length in units: its stored duration, or else the step before it.
Wide LastFrameUnits(std::span<const FrameStamp> stamps) {
  if (stamps.back().duration > 0) return stamps.back().duration;
  if (stamps.size() > 1) return Wide{stamps.back().pts} - stamps[stamps.size() - 2].pts;
  return 0;
}

// Every frame's stored time from the first frame's, checked: in order, and
// the last frame's end within the longest span.
std::vector<Seconds> StoredTimes(std::span<const FrameStamp> stamps, const Seconds& timeBase, const std::string& name) {
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    if (stamps[i].pts < stamps[i - 1].pts) {
      throw SourceError(SourceErrorCode::Corrupt, name,
                        FormatText(Tr("the timestamp of frame %1 is before the one of the frame before it"), i));
    }
  }
  const Wide first = stamps.front().pts;
  if (!WithinMaxSpan(Wide{stamps.back().pts} - first + LastFrameUnits(stamps), timeBase)) {
    throw SourceError(SourceErrorCode::Corrupt, name,
                      FormatText(Tr("the frames' timestamps span more than %1 seconds"), kMaxSourceSeconds));
  }
  std::vector<Seconds> stored;
  stored.reserve(stamps.size());
  for (const FrameStamp& stamp : stamps) stored.push_back(Reduced((stamp.pts - first) * timeBase.num, timeBase.den));
  return stored;
}

// A fraction of 128-bit parts, den > 0, for the search of the simplest step.
struct Ratio {
  Wide num;
  Wide den;
};

bool Below(const Ratio& a, const Ratio& b) { return a.num * b.den < b.num * a.den; }

// The fraction with the smallest denominator in [lo, hi], 0 < lo <= hi: the
// whole number at or above lo if there is one in range, else whole + 1 / x
// with x the simplest fraction between the reciprocals of what is left.
Ratio Simplest(const Ratio& lo, const Ratio& hi) {
  const Wide whole = lo.num / lo.den;
  if (whole * lo.den == lo.num) return {whole, 1};
  if ((whole + 1) * hi.den <= hi.num) return {whole + 1, 1};
  const Ratio inner = Simplest({hi.den, hi.num - whole * hi.den}, {lo.den, lo.num - whole * lo.den});
  return {whole * inner.num + inner.den, inner.num};
}

// Whether every frame, the last one too if its duration is stored, lasts
// as long as the first.
bool HasEqualDelays(std::span<const FrameStamp> stamps) {
  const Wide step = Wide{stamps[1].pts} - stamps[0].pts;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    if (Wide{stamps[i].pts} - stamps[i - 1].pts != step) return false;
  }
  return stamps.back().duration <= 0 || stamps.back().duration == step;
}

// The rate in [lo, hi] (0 < lo <= hi, parts below 2^100) a clip was most
// likely made at: a whole number of frames per second, else a whole number
// times 1000/1001 (television's 24000/1001, 30000/1001, ...), else the
// simplest fraction.
Ratio NominalRate(const Ratio& lo, const Ratio& hi) {
  const Ratio simplest = Simplest(lo, hi);
  if (simplest.den == 1) return simplest;
  constexpr Wide kNtsc = 1001;
  const Wide whole = (lo.num * kNtsc + lo.den * 1000 - 1) / (lo.den * 1000);  // ceil(lo * 1001 / 1000)
  if (whole * 1000 * hi.den <= hi.num * kNtsc) return {whole * 1000, kNtsc};
  return simplest;
}

}  // namespace

bool operator<(const Seconds& a, const Seconds& b) { return Wide{a.num} * b.den < Wide{b.num} * a.den; }
bool operator==(const Seconds& a, const Seconds& b) { return Wide{a.num} * b.den == Wide{b.num} * a.den; }

StampRounding NearestUnitRounding(Seconds timeBase, std::vector<Seconds> declaredRates) {
  const Seconds half = Reduced(timeBase.num, Wide{timeBase.den} * 2);
  return {timeBase, std::move(declaredRates), half, half};
}

StampRounding MatroskaRounding(Seconds timeBase, std::vector<Seconds> declaredRates) {
  // A muxer may cut a time to the unit instead of rounding it, so a stored
  // time can lie a whole unit early.
  const Seconds half = Reduced(timeBase.num, Wide{timeBase.den} * 2);
  return {timeBase, std::move(declaredRates), timeBase, half};
}

StampRounding ExactStamps(Seconds timeBase) { return {timeBase, {}, {0, 1}, {0, 1}}; }

StampRounding RoundedDelays(Seconds timeBase, std::span<const FrameStamp> stamps) {
  std::vector<Seconds> rates;
  if (const auto rate = RateOfRoundedStamps(stamps, timeBase)) rates.push_back(*rate);
  return {timeBase, std::move(rates), timeBase, {0, 1}};
}

std::optional<Seconds> RateOfRoundedStamps(std::span<const FrameStamp> stamps, const Seconds& timeBase) {
  if (stamps.size() < 2 || !IsTimeBase(timeBase)) return std::nullopt;
  // Frame i (and the end, as frame n) at o units from the first allows a
  // step in [(o - 1) / i, (o + 1) / i] units; the step is at least a unit.
  // o is below 2^63 and i below 2^40, so the cross products stay below 2^104.
  Ratio lo{1, 1};
  Ratio hi{kMaxInt64, 1};
  const auto allow = [&](Wide offset, Wide i) {
    if (Below(lo, {offset - 1, i})) lo = {offset - 1, i};
    if (Below({offset + 1, i}, hi)) hi = {offset + 1, i};
  };
  const Wide first = stamps.front().pts;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    const Wide offset = stamps[i].pts - first;
    if (offset < 0 || offset >= kMaxInt64) return std::nullopt;
    allow(offset, Wide(i));
  }
  if (stamps.back().duration > 0) {
    const Wide end = stamps.back().pts - first + stamps.back().duration;
    if (end >= kMaxInt64) return std::nullopt;
    allow(end, Wide(stamps.size()));
  }
  if (Below(hi, lo)) return std::nullopt;
  // A step of num / den units is a rate of den / (num * unit): the rates
  // lie in [rateLo, rateHi], whose parts are below 2^96. Equal delays are
  // taken as they are (1 ms is 1000 frames/s, not the 999 that fits too).
  const Ratio rateLo{hi.den * timeBase.den, hi.num * timeBase.num};
  const Ratio rateHi{lo.den * timeBase.den, lo.num * timeBase.num};
  const Wide step = Wide{stamps[1].pts} - first;
  const Ratio rate = HasEqualDelays(stamps) ? Ratio{timeBase.den, step * timeBase.num} : NominalRate(rateLo, rateHi);
  const Wide g = Gcd(rate.num, rate.den);
  if (rate.num / g > kMaxTerm || rate.den / g > kMaxTerm) return std::nullopt;
  return Seconds{static_cast<std::int64_t>(rate.num / g), static_cast<std::int64_t>(rate.den / g)};
}

FrameTimes CorrectFrameTimes(std::span<const FrameStamp> stamps, const StampRounding& rounding,
                             const std::string& name) {
  if (stamps.empty()) throw std::logic_error("frame times of no frame");
  if (!IsTimeBase(rounding.timeBase)) {
    throw SourceError(SourceErrorCode::Corrupt, name,
                      FormatText(Tr("the stream's time base %1/%2 is not a fraction of a second"),
                                 rounding.timeBase.num, rounding.timeBase.den));
  }
  const std::vector<Seconds> stored = StoredTimes(stamps, rounding.timeBase, name);

  FrameTimes result;
  result.times.reserve(stored.size());
  for (const Seconds& rate : rounding.declaredRates) {
    if (!AgreesWithRate(stored, rate, rounding.agreement)) continue;
    for (std::size_t i = 0; i < stored.size(); ++i) result.times.push_back(AtRate(i, rate));
    result.duration = AtRate(stored.size(), rate);
    return result;
  }
  // The first frame is at 0 by definition; later ones carry the bias.
  result.times.push_back({0, 1});
  for (std::size_t i = 1; i < stored.size(); ++i) result.times.push_back(Sum(stored[i], rounding.bias));
  const Wide endUnits = Wide{stamps.back().pts} - stamps.front().pts + LastFrameUnits(stamps);
  const Seconds end = Reduced(endUnits * rounding.timeBase.num, rounding.timeBase.den);
  result.duration = stamps.size() > 1 ? Sum(end, rounding.bias) : end;
  return result;
}

std::int64_t StampAfter(const FrameStamp& previous) {
  const Wide next = Wide{previous.pts} + (previous.duration > 0 ? previous.duration : 1);
  return next > kMaxInt64 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(next);
}

}  // namespace tavrin
