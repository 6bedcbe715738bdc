#pragma once
// Where the animation writer puts its bytes: a file in a real run, memory or a
// deliberately failing device in tests.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin {

class AniSink {
 public:
  virtual ~AniSink() = default;
  // Writes all bytes at the current position or throws.
  virtual void Write(std::span<const std::byte> bytes) = 0;
  // The same for bytes that stay in place, unchanged, until the next Seek or
  // the end of the writing (a previous file mapped into memory): a sink may
  // pass them on later, joined with bytes that follow them in memory, and
  // then throws from that later call. Written at once by default.
  virtual void WriteLasting(std::span<const std::byte> bytes) { Write(bytes); }
  virtual void Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
};

}  // namespace tavrin
