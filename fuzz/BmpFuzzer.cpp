// Feeds arbitrary bytes to the BMP decoder: it must either return a raster or
// raise a BmpError (a PngError for a bitmap holding a PNG), never crash, hang
// or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sources/BmpReader.h"
#include "sources/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tavrin::DecodeBmp(std::as_bytes(std::span(data, size)), "fuzz.bmp");
  } catch (const tavrin::BmpError&) {
  } catch (const tavrin::PngError&) {
  }
  return 0;
}
