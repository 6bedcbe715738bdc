#include "sources/FrameTimes.h"

#include <stdexcept>
#include <utility>

namespace tavrin {
namespace {

// 64-bit times multiplied by 64-bit denominators.
__extension__ typedef __int128 Wide;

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
  return {static_cast<std::int64_t>(num), static_cast<std::int64_t>(den)};
}

Seconds Sum(const Seconds& a, const Seconds& b) {
  return Reduced(Wide{a.num} * b.den + Wide{b.num} * a.den, Wide{a.den} * b.den);
}

Seconds Times(std::int64_t count, const Seconds& unit) { return Reduced(Wide{count} * unit.num, unit.den); }

// |a - b| <= limit, exactly.
bool Within(const Seconds& a, const Seconds& b, const Seconds& limit) {
  Wide diff = Wide{a.num} * b.den - Wide{b.num} * a.den;  // over a.den * b.den
  if (diff < 0) diff = -diff;
  // diff / (a.den * b.den) <= limit.num / limit.den; the denominators are
  // bounded by the time base's, so the products stay well inside 128 bits.
  return diff * limit.den <= Wide{limit.num} * a.den * b.den;
}

// The time of frame i at the constant rate: i / rate.
Seconds AtRate(std::int64_t i, const Seconds& rate) { return Reduced(Wide{i} * rate.den, rate.num); }

bool AgreesWithRate(std::span<const Seconds> stored, const Seconds& rate, const Seconds& agreement) {
  if (rate.num <= 0 || rate.den <= 0) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!Within(stored[i], AtRate(static_cast<std::int64_t>(i), rate), agreement)) return false;
  }
  return true;
}

// The last frame's length: its stored duration, or else the step before it.
Seconds LastFrameLength(std::span<const FrameStamp> stamps, const Seconds& timeBase) {
  const std::int64_t stored = stamps.back().duration;
  if (stored > 0) return Times(stored, timeBase);
  if (stamps.size() > 1) return Times(stamps.back().pts - stamps[stamps.size() - 2].pts, timeBase);
  return {};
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

FrameTimes CorrectFrameTimes(std::span<const FrameStamp> stamps, const StampRounding& rounding) {
  if (stamps.empty()) throw std::logic_error("frame times of no frame");
  std::vector<Seconds> stored;
  stored.reserve(stamps.size());
  for (const FrameStamp& stamp : stamps) stored.push_back(Times(stamp.pts - stamps.front().pts, rounding.timeBase));

  FrameTimes result;
  const auto count = static_cast<std::int64_t>(stamps.size());
  for (const Seconds& rate : rounding.declaredRates) {
    if (!AgreesWithRate(stored, rate, rounding.agreement)) continue;
    result.times.reserve(stored.size());
    for (std::int64_t i = 0; i < count; ++i) result.times.push_back(AtRate(i, rate));
    result.duration = AtRate(count, rate);
    return result;
  }
  // The first frame is at 0 by definition; later ones carry the bias.
  result.times.reserve(stored.size());
  result.times.push_back({0, 1});
  for (std::size_t i = 1; i < stored.size(); ++i) result.times.push_back(Sum(stored[i], rounding.bias));
  result.duration = Sum(Sum(stored.back(), LastFrameLength(stamps, rounding.timeBase)),
                        stamps.size() > 1 ? rounding.bias : Seconds{0, 1});
  return result;
}

}  // namespace tavrin
