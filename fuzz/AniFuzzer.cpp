// Feeds arbitrary bytes to the splash.ani reader: it must either return the
// decoded frames or raise an AniFormatError, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/AniReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tavrin::ReadAni(std::as_bytes(std::span(data, size)), "fuzz.ani");
  } catch (const tavrin::AniFormatError&) {
  }
  return 0;
}
