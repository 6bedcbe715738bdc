#pragma once
// The player's decoding thread: an animation read whole into memory
// (AnimationInMemory), and the thread that decodes its frames into pictures
// ahead of the one on screen (FrameDecoder), so the window's thread never
// waits for a frame or a file.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/FileIO.h"
#include "common/FileIdentity.h"
#include "output/AniReader.h"

namespace tavrin {

// A frame as the player shows it: 8-bit RGB bytes, 256 pixels a row, as many
// rows as the animation's tallest frame (black below a shorter frame's own).
struct PlayerPicture {
  int rows = 0;
  std::vector<std::uint8_t> rgb;
};

// An animation read whole into memory. The player keeps no file open: Windows
// refuses to rename a new file over one that another program has open, and
// the converter puts each new splash.ani in place that way.
class AnimationInMemory {
 public:
  explicit AnimationInMemory(const std::filesystem::path& path);
  AnimationInMemory(const AnimationInMemory&) = delete;
  AnimationInMemory& operator=(const AnimationInMemory&) = delete;

  AniReader& Reader() { return reader_; }
  // The identity of the file the bytes came from (none: it changed while it
  // was read, and the next look reads it again).
  const std::optional<FileIdentity>& Identity() const { return identity_; }

 private:
  std::optional<FileIdentity> identity_;  // first: filled as the bytes are read
  const ReadBuffer bytes_;                // before the reader, which reads them
  AniReader reader_;
};

// Decodes frames on a thread of its own, in the order they are asked for,
// with a reader of its own, so the window's thread never waits for a frame.
// Each frame goes to `done` on that thread, as a picture or the reader's
// message. Other work the window must not wait for (reading a new file) runs
// on the same thread, in turn with the frames.
class FrameDecoder {
 public:
  using Done = std::function<void(int frame, std::shared_ptr<const PlayerPicture> picture, std::string failure)>;

  // The animation is the one the timeline was read from: the frames come
  // from that very file, whatever has taken its place since.
  FrameDecoder(std::shared_ptr<AnimationInMemory> animation, int rows, Done done);

  // Stops after the task in hand.
  ~FrameDecoder();

  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  void Request(int frame);
  void Post(std::function<void()> task);

 private:
  void Run();
  void Decode(int frame);

  const std::shared_ptr<AnimationInMemory> animation_;  // used on the thread only
  const int rows_;
  const Done done_;
  std::vector<std::uint16_t> pixels_;  // on the thread only
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts with every member above ready
};

}  // namespace tavrin
