// Feeds arbitrary bytes to the PNG decoder, header probe first as the start-up
// does: each must either succeed or raise a PngError, never crash, hang or
// allocate without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sources/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  try {
    tavrin::ProbePng(bytes, "fuzz.png");
  } catch (const tavrin::PngError&) {
  }
  try {
    tavrin::DecodePng(bytes, "fuzz.png");
  } catch (const tavrin::PngError&) {
  }
  return 0;
}
