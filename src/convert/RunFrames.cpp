/*
 * Turns a screen index into pixels by two routes. LoadStill reads and checks a still image on the
 * caller's thread, while TimedFrameFeed's own thread walks the screens in order and has
 * TimedFrames decode the timed ones. Decoded frames wait in ready_ for Take, which hands the
 * caller's old raster back through spare_; mutex_ guards both lists. A decoding error travels with
 * its frame and is rethrown in the worker that takes it.
 */
#include "convert/RunFrames.h"

#include <algorithm>
#include <utility>

#include "common/Error.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "convert/Startup.h"

namespace tavrin {

const TSplashScreen& ScreenOf(const TSplash& splash, int index) {
  return splash.Screens[static_cast<std::size_t>(index)];
}

bool IsTimed(const TSplash& splash, int index) {
  return splash.Sources[static_cast<std::size_t>(ScreenOf(splash, index).Source)].Timed;
}

std::filesystem::path FramePath(const TSplash& splash, int index) {
  return NativePath(splash.BaseDir +
                    std::string(splash.FileNames[static_cast<std::size_t>(ScreenOf(splash, index).Source)]));
}

std::string FrameLabel(const TSplash& splash, int index) {
  const std::string path = PathUtf8(FramePath(splash, index));
  return IsTimed(splash, index) ? path + ":" + std::to_string(ScreenOf(splash, index).SourceFrame) : path;
}

void CheckFrameForRun(const std::string& name, int width, int height, FrameScaling scaling, const Raster* reference) {
  const std::vector<std::string> problems = FrameSizeProblems(width, height, scaling);
  if (!problems.empty()) {
    std::string message = name + ":";
    for (const std::string& text : problems) message += " " + text;
    throw Error(message);
  }
  // Fewer rows than the reference are fine: against 160 rows, a frame of 120 passes and one of 161
  // throws.
  if (reference != nullptr && height > reference->Height()) throw ScanLineError(name);
}

FrameHeader LoadStill(const std::filesystem::path& path, FrameReader& reader, FrameScaling scaling,
                      const Raster* reference, Raster& raster, Raster& unscaled) {
  const FrameHeader header = reader.Open(path);
  const std::string name = PathUtf8(path);
  // With scaling, the stored height says nothing yet about the final one, so the comparison with
  // reference waits until the scaled raster exists.
  CheckFrameForRun(name, header.width, header.height, scaling, scaling == FrameScaling::None ? reference : nullptr);
  if (scaling == FrameScaling::None) {
    reader.DecodeInto(raster);
    return header;
  }
  reader.DecodeInto(unscaled);
  ScaleToScreenWidth(unscaled, raster);
  CheckFrameForRun(name, raster.Width(), raster.Height(), FrameScaling::None, reference);
  return header;
}

void TimedFrames::Decode(int index, Raster& raster) {
  const TSplashScreen& screen = ScreenOf(splash_, index);
  if (screen.Source != source_) {
    decoder_.reset();
    decoder_.emplace(FramePath(splash_, index), scaling_, &cancelled_);
    source_ = screen.Source;
    nextFrame_ = 0;
  }
  // Each pass overwrites raster, so skipped frames vanish: from nextFrame_ 3 to SourceFrame 5 it
  // decodes 3, 4 and 5 and keeps 5. A frame already passed would decode nothing and leave raster
  // as it was.
  for (; nextFrame_ <= screen.SourceFrame; ++nextFrame_) {
    if (!decoder_->Next(raster)) {
      throw Error(FormatText(TrN("%1: the file ends after %2 frame (it changed since the start-up)",
                                 "%1: the file ends after %2 frames (it changed since the start-up)",
                                 static_cast<unsigned long>(nextFrame_)),
                             FrameLabel(splash_, index), nextFrame_));
    }
  }
}

TimedFrameFeed::TimedFrameFeed(const TSplash& splash, TimedFrames& frames, int first, int ahead)
    : splash_(splash), frames_(frames), next_(first), ahead_(static_cast<std::size_t>(ahead)) {
  // Started in the body, once every member the thread uses has been constructed.
  thread_ = std::thread([this] { Decode(); });
}

TimedFrameFeed::~TimedFrameFeed() {
  // Without this, join could wait forever on a thread that sleeps because ready_ is full.
  Stop();
  thread_.join();
}

void TimedFrameFeed::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void TimedFrameFeed::Take(int index, Raster& raster) {
  std::unique_lock lock(mutex_);
  auto found = ready_.end();
  // A frame already in ready_ is still handed out after Stop or an error; only a missing one ends
  // the wait empty-handed.
  changed_.wait(lock, [&] {
    found = std::find_if(ready_.begin(), ready_.end(), [index](const Decoded& d) { return d.index == index; });
    return found != ready_.end() || stopping_ || ended_;
  });
  if (found == ready_.end()) {
    throw Error(FormatText(Tr("Decoding stopped before %1."), splash_.ScreenName(static_cast<std::size_t>(index))));
  }
  const std::exception_ptr error = found->error;
  std::swap(found->raster, raster);
  spare_.push_back(std::move(found->raster));
  ready_.erase(found);
  lock.unlock();
  changed_.notify_all();
  if (error) std::rethrow_exception(error);
}

void TimedFrameFeed::Decode() {
  for (; next_ < splash_.FrameCount; ++next_) {
    if (!IsTimed(splash_, next_)) continue;
    Decoded decoded{next_, {}, nullptr};
    {
      std::unique_lock lock(mutex_);
      // With ahead_ 4 and four frames untaken, decoding sleeps until Take removes one; ahead_ must
      // be at least 1.
      changed_.wait(lock, [this] { return stopping_ || ready_.size() < ahead_; });
      if (stopping_) return;
      if (!spare_.empty()) {
        decoded.raster = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      frames_.Decode(next_, decoded.raster);
    } catch (...) {
      decoded.error = std::current_exception();
    }
    // Noted before the move below, which may empty decoded.error.
    const bool failed = decoded.error != nullptr;
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(decoded));
      ended_ = failed;
    }
    changed_.notify_all();
    if (failed) return;
  }
}

}  // namespace tavrin
