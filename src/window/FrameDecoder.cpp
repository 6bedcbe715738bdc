/*
 * Runs tasks one at a time on a thread of its own: frame decodes, which end in a call of done_,
 * and whatever else Post is given. Callers add to the queue under mutex_; Run takes the oldest
 * task and runs it with the lock released. The reader and pixels_ have no lock, as Decode touches
 * them on that thread alone.
 */
#include "window/FrameDecoder.h"

#include <exception>
#include <utility>

#include "common/Path.h"
#include "common/Translate.h"
#include "encode/B15.h"
#include "output/AniFormat.h"

namespace tavrin {
namespace {

// Into a ReadBuffer, which the bytes are read into and stay in: no copy.
ReadBuffer ReadWhole(const std::filesystem::path& path, std::optional<FileIdentity>& identity) {
  ReadBuffer bytes;
  ReadWholeFile(path, bytes, kMaxAniFileSize, &identity);
  return bytes;
}

// Frame `frame` of the file as the player shows it.
std::shared_ptr<const PlayerPicture> DecodePicture(AniReader& reader, int frame, int rows,
                                                   std::vector<std::uint16_t>& pixels) {
  reader.DecodeFrame(static_cast<std::size_t>(frame), pixels);
  auto picture = std::make_shared<PlayerPicture>();
  picture->rows = rows;
  B15ToRgb(pixels, static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(rows), picture->rgb);
  return picture;
}

}  // namespace

AnimationInMemory::AnimationInMemory(const std::filesystem::path& path)
    : bytes_(ReadWhole(path, identity_)), reader_(bytes_.Bytes(), PathUtf8(path)) {}

FrameDecoder::FrameDecoder(std::shared_ptr<AnimationInMemory> animation, int rows, Done done)
    : animation_(std::move(animation)), rows_(rows), done_(std::move(done)), thread_([this] { Run(); }) {}

FrameDecoder::~FrameDecoder() {
  {
    // Set under the lock, or the thread could miss the wake-up between testing its condition and
    // going to sleep, and join would wait forever.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_all();
  thread_.join();
}

void FrameDecoder::Request(int frame) {
  Post([this, frame] { Decode(frame); });
}

void FrameDecoder::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wanted_.notify_all();
}

void FrameDecoder::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wanted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so tasks still waiting at destruction are dropped and their
      // frames never reach done_.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Outside the lock, so Post does not wait for a decode. An exception leaving a task would end
    // the program: posted tasks must catch their own, as Decode does.
    task();
  }
}

void FrameDecoder::Decode(int frame) {
  try {
    done_(frame, DecodePicture(animation_->Reader(), frame, rows_, pixels_), {});
  } catch (const std::exception& error) {
    done_(frame, nullptr, error.what());
  } catch (...) {
    done_(frame, nullptr, FormatText(Tr("%1: frame %2 cannot be decoded"), animation_->Reader().Name(), frame));
  }
}

}  // namespace tavrin
