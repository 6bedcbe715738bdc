#include "sources/DeclaredLength.h"

#include "common/Bytes.h"

namespace tavrin {
namespace {

// An EBML variable-length number at head[at]: its value (the length marker
// removed) and its length in bytes; nothing if it does not fit in head.
struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;
  bool unknown = false;  // all value bits set: a size left open
};
std::optional<Vint> ReadVint(std::span<const std::byte> head, std::size_t at) {
  if (at >= head.size()) return std::nullopt;
  const auto first = std::to_integer<unsigned>(head[at]);
  if (first == 0) return std::nullopt;
  Vint vint;
  while ((first & (0x80u >> vint.length)) == 0) ++vint.length;
  ++vint.length;
  if (at + vint.length > head.size()) return std::nullopt;
  vint.value = first & (0xFFu >> vint.length);
  for (std::size_t i = 1; i < vint.length; ++i) vint.value = vint.value << 8 | std::to_integer<unsigned>(head[at + i]);
  vint.unknown = vint.value == (std::uint64_t{1} << (7 * vint.length)) - 1;
  return vint;
}

}  // namespace

std::optional<std::uint64_t> DeclaredLength(std::span<const std::byte> head) {
  if (StartsWith(head, "RIFF") && head.size() >= 8) {
    // A writer that could not go back leaves the size 0 or all ones.
    const std::uint32_t size = LoadLe32(head, 4);
    if (size == 0 || size == 0xFFFFFFFF) return std::nullopt;
    return std::uint64_t{size} + 8;
  }
  if (!StartsWith(head, "\x1A\x45\xDF\xA3")) return std::nullopt;  // the EBML header's identifier
  const auto header = ReadVint(head, 4);
  if (!header || header->unknown || header->value > head.size()) return std::nullopt;
  const std::size_t segment = 4 + header->length + static_cast<std::size_t>(header->value);
  if (!StartsWith(head, "\x18\x53\x80\x67", segment)) return std::nullopt;  // a segment follows
  const auto size = ReadVint(head, segment + 4);
  if (!size || size->unknown) return std::nullopt;
  return segment + 4 + size->length + size->value;
}

}  // namespace tavrin
