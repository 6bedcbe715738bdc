#pragma once
// A lossless animated WebP of an animation at its own timing, made with
// libwebp's animation encoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tavrin {

class WebpAnimation {
 public:
  // Every frame has the canvas size.
  WebpAnimation(int width, int height);
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  // A frame shown from startMs (later than the previous frame's start) until
  // the next one; rgb as for EncodePngRgb, canvas-sized.
  void AddFrame(std::span<const std::uint8_t> rgb, std::int64_t startMs);

  // The file, the last frame shown until endMs, looping for ever.
  std::vector<std::byte> Finish(std::int64_t endMs);

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  int width_;
  int height_;
};

}  // namespace tavrin
