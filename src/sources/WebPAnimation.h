#pragma once
// WebP files, still or animated, as timed sources: libwebp's demuxer reads
// the canvas size and the frames' delays without decoding, and its animation
// decoder gives each frame as the full canvas, composed as the animation's
// blending and disposal say. A still WebP is an animation of one frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sources/TimedSource.h"

namespace tavrin {

// The largest WebP file read: it is decoded from memory, and no animation
// meant for a 256 x 192 screen comes near this.
inline constexpr std::uint64_t kMaxWebPFileBytes = std::uint64_t{256} << 20;

bool HasWebPSignature(std::span<const std::byte> head);

// The canvas size, codec and frame times; name is the file's, for messages.
TimedSourceInfo ProbeWebP(std::span<const std::byte> data, const std::string& name);

// Decodes the frames in order, each a BGRA canvas.
class WebPFrames {
 public:
  WebPFrames(std::vector<std::byte> data, const std::string& name);
  ~WebPFrames();
  WebPFrames(const WebPFrames&) = delete;
  WebPFrames& operator=(const WebPFrames&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The next frame's canvas (Width() * 4 bytes a row), or nullptr after the
  // last. Throws Error naming the file and the frame for a frame that cannot
  // be decoded.
  const std::uint8_t* Next();

 private:
  struct Decoder;
  std::vector<std::byte> data_;
  std::string name_;
  std::unique_ptr<Decoder> decoder_;
  int width_ = 0;
  int height_ = 0;
  int frame_ = 0;
};

}  // namespace tavrin
