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
  virtual void Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
};

}  // namespace tavrin
