#pragma once
// The length a file's outer structure declares: a RIFF file's (AVI, WAV,
// WebP) or a Matroska segment's end. Demuxers read a file cut short as a
// shorter clip, so the cut is found here instead, from the file's head.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

// Nothing for another kind of file, a size a writer left open (a RIFF size
// of 0 or all ones, a Matroska size of unknown length), or one that does
// not end within head.
std::optional<std::uint64_t> DeclaredLength(std::span<const std::byte> head);

}  // namespace tavrin
