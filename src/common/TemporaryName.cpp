/*
 * Makes temporary names and recognises them again. Both directions share the marker, random length
 * and alphabet below, so a change to these also stops older temporaries from being recognised.
 */
#include "common/TemporaryName.h"

#include <algorithm>
#include <random>
#include <string>

namespace tavrin {
namespace {

constexpr std::string_view kMarker = ".tmp-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool IsAlphabetLetter(char c) { return kAlphabet.find(c) != std::string_view::npos; }

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The output's name of a name of the form "<output>.tmp-XXXXXX"; empty for
// any other name.
std::string_view OutputOfTemporary(std::string_view fileName) {
  // Keeps the subtractions below from wrapping.
  if (fileName.size() < kMarker.size() + kRandomLength) return {};
  const std::string_view randomPart = fileName.substr(fileName.size() - kRandomLength);
  // "splash.ani.tmp-x3Fq9Z" has 21 characters; less 6 and 5, the first 10 are the output's name.
  const std::string_view output = fileName.substr(0, fileName.size() - kRandomLength - kMarker.size());
  const bool temporary = fileName.substr(output.size(), kMarker.size()) == kMarker &&
                         std::all_of(randomPart.begin(), randomPart.end(), IsAlphabetLetter);
  return temporary ? output : std::string_view();
}

}  // namespace

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
  // One generator per thread, seeded once, needs no lock. The name is not checked against existing
  // files.
  thread_local std::mt19937 random(std::random_device{}());
  // Both bounds are inclusive, hence the - 1.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::filesystem::path name = target.filename();
  std::string suffix(kMarker);
  for (std::size_t i = 0; i < kRandomLength; ++i) suffix += kAlphabet[pick(random)];
  name += suffix;
  return target.parent_path() / name;
}

bool IsTemporaryName(std::string_view fileName) {
  const std::string_view output = OutputOfTemporary(fileName);
  return EndsWith(output, ".ani") || EndsWith(output, ".log");
}

bool IsTemporaryNameOf(std::string_view fileName, std::string_view outputName) {
  // An ordinary name yields an empty output, which would otherwise equal an empty outputName.
  return !outputName.empty() && OutputOfTemporary(fileName) == outputName;
}

}  // namespace tavrin
