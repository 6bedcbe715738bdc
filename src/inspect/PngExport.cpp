/*
 * Encodes one RGB image as a PNG in memory: libspng takes its option and header first, then the
 * whole image in one call, and the finished buffer is copied into a vector.
 */
#include "inspect/PngExport.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/Error.h"
#include "common/Translate.h"

namespace tavrin {

std::vector<std::byte> EncodePngRgb(std::span<const std::uint8_t> rgb, int width, int height) {
  // Owned from the start, so a throw from check below still frees the context.
  const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  if (!ctx) throw Error(Tr("PNG encoder: out of memory"));
  const auto check = [](int result) {
    if (result != 0) throw Error(FormatText(Tr("PNG encoder: %1"), spng_strerror(result)));
  };
  check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  check(spng_set_ihdr(ctx.get(), &ihdr));
  check(spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int result = 0;
  // The caller owns this buffer, which comes from malloc, hence std::free.
  const std::unique_ptr<void, void (*)(void*)> png(spng_get_png_buffer(ctx.get(), &size, &result), &std::free);
  check(result);
  const auto* bytes = static_cast<const std::byte*>(png.get());
  return {bytes, bytes + size};
}

}  // namespace tavrin
