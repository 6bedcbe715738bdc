#include "window/PlayerPresenter.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "common/Path.h"
#include "common/Translate.h"
#include "output/AniTiming.h"
#include "window/PlayerTexts.h"
#include "window/WindowPresenter.h"

namespace tavrin {

// A file read whole on the decoding thread for a reload, with its timeline;
// none when it is not a whole animation.
struct LoadedAnimation {
  std::shared_ptr<AnimationInMemory> animation;
  std::optional<AniTimeline> timeline;
};

namespace {

// Frames decoded ahead of the one on screen.
constexpr int kFramesAhead = 8;

}  // namespace

std::optional<PlayerKey> PlayerKeyForCharacter(char32_t character) {
  switch (character) {
    case U' ':
      return PlayerKey::PlayPause;
    case U'L':
    case U'l':
      return PlayerKey::ToggleLoop;
    case U'+':
    case U'=':
      return PlayerKey::ZoomIn;
    case U'-':
      return PlayerKey::ZoomOut;
    case U'1':
      return PlayerKey::Zoom1;
    case U'2':
      return PlayerKey::Zoom2;
    case U'3':
      return PlayerKey::Zoom3;
    case U'4':
      return PlayerKey::Zoom4;
    default:
      return std::nullopt;
  }
}

std::string PlayerCaption(const std::filesystem::path& path) {
  return PathUtf8(path.filename()) + " - " + kApplicationTitle;
}

PlayerPresenter::PlayerPresenter(PlayerView& view, Clock clock) : view_(view), clock_(std::move(clock)) {}

PlayerPresenter::~PlayerPresenter() = default;

// No exception leaves the presenter: the window's event loop is no place for
// one. Whatever it was, it is shown, and playing stops.
template <typename Action>
void PlayerPresenter::Guarded(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    Fail(error.what());
    view_.ShowError(error.what());
  } catch (...) {
    const std::string message = FormatText(Tr("%1: the player stopped on an unexpected error"), PathUtf8(path_));
    Fail(message);
    view_.ShowError(message);
  }
}

bool PlayerPresenter::Open(const std::filesystem::path& path) {
  path_ = path;
  bool opened = false;
  Guarded([&] {
    auto animation = std::make_shared<AnimationInMemory>(path);
    AniTimeline timeline = ReadTimeline(animation->Reader());
    rows_ = timeline.rows;
    playback_.emplace(std::move(timeline.schedule));
    if (const char* trace = std::getenv("TAVRIN_PLAYER_TRACE"); trace != nullptr && *trace != '\0') {
      trace_ = std::make_unique<std::ofstream>(trace, std::ios::app);
    }
    loadedStamp_ = animation->Identity();
    StartDecoding(std::move(animation));
    opened = true;
  });
  if (!opened) {
    playback_.reset();
    return false;
  }
  Guarded([this] {
    SetZoom(zoom_);
    view_.SetLoopBox(playback_->Looping());
    view_.CheckFileEvery(kPlayerFileCheckInterval);
    Refresh();
  });
  return true;
}

// The frames decoded from an earlier animation are dropped: they are
// another file's.
void PlayerPresenter::StartDecoding(std::shared_ptr<AnimationInMemory> animation) {
  decoder_.reset();
  reload_.reset();
  loadingStamp_.reset();
  ++loads_;  // a read still under way is another file's
  pending_.clear();
  generation_ = ++lastGeneration_;
  decoder_ = NewDecoder(std::move(animation), rows_, generation_);
}

// A decoder whose frames reach OnDecoded while it is the one playing, or
// OnReloadDecoded while it waits to take over.
std::unique_ptr<FrameDecoder> PlayerPresenter::NewDecoder(std::shared_ptr<AnimationInMemory> animation, int rows,
                                                          std::uint64_t generation) {
  return std::make_unique<FrameDecoder>(
      std::move(animation), rows,
      [&view = view_, self = std::weak_ptr(self_), generation](int frame, auto picture, std::string failure) {
        // On the decoding thread: only hands the frame to the window's.
        view.PostToUiThread([self, generation, frame, picture = std::move(picture), failure = std::move(failure)] {
          const auto presenter = self.lock();
          if (!presenter) return;
          PlayerPresenter& player = **presenter;
          if (player.generation_ == generation) {
            player.OnDecoded(frame, picture, failure);
          } else if (player.reload_ && player.reload_->generation == generation) {
            player.OnReloadDecoded(frame, picture);
          }
        });
      });
}

void PlayerPresenter::CheckFile() {
  if (!playback_ || !decoder_) return;
  Guarded([this] {
    const std::optional<FileIdentity> stamp = IdentifyFile(path_);
    if (!stamp || stamp == loadedStamp_ || stamp == rejectedStamp_ || stamp == loadingStamp_) return;  // no news
    StartReload(*stamp);
  });
}

// The new file is read on the decoding thread, never the window's (it may
// be large): OnLoaded takes it from there. A later look supersedes it.
void PlayerPresenter::StartReload(const FileIdentity& stamp) {
  reload_.reset();
  loadingStamp_ = stamp;
  const std::uint64_t load = ++loads_;
  decoder_->Post([&view = view_, self = std::weak_ptr(self_), path = path_, load] {
    auto loaded = std::make_shared<LoadedAnimation>();
    try {
      loaded->animation = std::make_shared<AnimationInMemory>(path);
      loaded->timeline = ReadTimeline(loaded->animation->Reader());
    } catch (...) {
      loaded->timeline.reset();  // not a whole animation (yet): the next change is tried
    }
    view.PostToUiThread([self, load, loaded] {
      const auto presenter = self.lock();
      if (presenter && (*presenter)->loads_ == load) (*presenter)->OnLoaded(*loaded);
    });
  });
}

// The frame due is decoded from the new file before anything changes: the
// window shows the previous file's picture until the new one replaces it.
void PlayerPresenter::OnLoaded(LoadedAnimation& loaded) {
  Guarded([&] {
    const FileIdentity stamp = *std::exchange(loadingStamp_, std::nullopt);
    if (!loaded.timeline) {
      rejectedStamp_ = stamp;
      return;
    }
    const Playback::Time now = clock_();
    Playback playback = *playback_;
    playback.Replace(loaded.timeline->schedule, now);
    const int frame = static_cast<int>(playback.At(now).frame);
    const std::uint64_t generation = ++lastGeneration_;
    reload_ = Reload{stamp,
                     loaded.animation->Identity(),
                     std::move(loaded.timeline->schedule),
                     loaded.timeline->rows,
                     generation,
                     NewDecoder(loaded.animation, loaded.timeline->rows, generation)};
    reload_->decoder->Request(frame);
  });
}

// The new file's frame is decoded: it takes over, at the tick the clock says
// now, or is passed over when its frame cannot be decoded.
void PlayerPresenter::OnReloadDecoded(int frame, std::shared_ptr<const PlayerPicture> picture) {
  Guarded([&] {
    Reload reload = std::move(*reload_);
    reload_.reset();
    if (!picture) {
      rejectedStamp_ = reload.stamp;
      return;
    }
    playback_->Replace(std::move(reload.schedule), clock_());
    failure_.clear();
    loadedStamp_ = reload.identity;
    rejectedStamp_.reset();
    cache_ = {{frame, std::move(picture)}};
    pending_.clear();
    shownFrame_ = -1;
    if (std::exchange(rows_, reload.rows) != reload.rows) SetZoom(zoom_);
    decoder_ = std::move(reload.decoder);
    generation_ = reload.generation;
    Refresh();
  });
}

void PlayerPresenter::WindowShown() {
  if (!playback_ || std::exchange(started_, true)) return;
  Guarded([this] {
    playback_->Play(clock_());
    Refresh();
  });
}

void PlayerPresenter::Close() {
  reload_.reset();
  decoder_.reset();
  view_.StopWaking();
}

void PlayerPresenter::Refresh() {
  if (!playback_) return;
  Guarded([this] {
    const Playback::Time now = clock_();
    Playback::Position position = playback_->At(now);
    if (position.ended) {
      playback_->Pause(now);
      position = playback_->At(now);
    }
    wantedFrame_ = static_cast<int>(position.frame);
    tick_ = position.tick;
    RequestAround(wantedFrame_);
    if (cache_.contains(wantedFrame_)) Show(wantedFrame_, now);
    UpdateStatus();
    const std::optional<Playback::Time> wait = playback_->UntilNextChange(now);
    if (wait && failure_.empty() && decoder_) {
      view_.WakeIn(*wait);
    } else {
      view_.StopWaking();
    }
  });
}

void PlayerPresenter::Press(PlayerKey key) {
  if (!playback_) return;
  Guarded([this, key] {
    Act(key, clock_());
    Refresh();
  });
}

void PlayerPresenter::Act(PlayerKey key, Playback::Time now) {
  switch (key) {
    case PlayerKey::PlayPause:
      playback_->TogglePlay(now);
      return;
    case PlayerKey::PreviousFrame:
      playback_->Step(-1, now);
      return;
    case PlayerKey::NextFrame:
      playback_->Step(+1, now);
      return;
    case PlayerKey::ToggleLoop:
      playback_->SetLooping(!playback_->Looping(), now);
      view_.SetLoopBox(playback_->Looping());
      return;
    case PlayerKey::ZoomIn:
      SetZoom(zoom_ + 1);
      return;
    case PlayerKey::ZoomOut:
      SetZoom(zoom_ - 1);
      return;
    case PlayerKey::Zoom1:
    case PlayerKey::Zoom2:
    case PlayerKey::Zoom3:
    case PlayerKey::Zoom4:
      SetZoom(kMinPlayerZoom + static_cast<int>(key) - static_cast<int>(PlayerKey::Zoom1));
      return;
  }
}

void PlayerPresenter::LoopBoxClicked(bool checked) {
  if (!playback_) return;
  Guarded([this, checked] {
    playback_->SetLooping(checked, clock_());
    Refresh();
  });
}

void PlayerPresenter::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, kMinPlayerZoom, kMaxPlayerZoom);
  view_.SetZoom(zoom_, rows_);
}

// Asks for the frames about to come (and the one before, so a step back is
// shown at once); forgets the decoded frames outside that window.
void PlayerPresenter::RequestAround(int frame) {
  const int count = static_cast<int>(playback_->Schedule().FrameCount());
  std::set<int> window;
  for (int i = 0; i <= kFramesAhead && i < count; ++i) {
    const int k = frame + i;
    if (k >= count && !playback_->Looping()) break;
    window.insert(k % count);
  }
  window.insert(frame > 0 ? frame - 1 : count - 1);
  std::erase_if(cache_, [&window](const auto& entry) { return !window.contains(entry.first); });
  if (!decoder_) return;
  for (const int k : window) {
    if (cache_.contains(k) || !pending_.insert(k).second) continue;
    decoder_->Request(k);
  }
}

void PlayerPresenter::OnDecoded(int frame, std::shared_ptr<const PlayerPicture> picture, const std::string& failure) {
  Guarded([&] {
    pending_.erase(frame);
    if (!picture) {
      Fail(failure);
      return;
    }
    cache_.insert_or_assign(frame, std::move(picture));
    if (frame == wantedFrame_) Show(frame, clock_());
  });
}

void PlayerPresenter::Show(int frame, Playback::Time now) {
  if (frame == shownFrame_) return;
  shownFrame_ = frame;
  view_.ShowPicture(*cache_.at(frame));
  if (trace_) Trace(frame, now);
}

// Playing stops on the frame it is on, and the status line gives the reason.
void PlayerPresenter::Fail(const std::string& message) {
  failure_ = message;
  view_.StopWaking();
  if (playback_) playback_->Pause(clock_());
  UpdateStatus();
}

void PlayerPresenter::UpdateStatus() {
  std::string text = failure_.empty() ? PlayingStatus() : failure_;
  if (text == status_) return;
  status_ = std::move(text);
  view_.ShowStatus(status_);
}

std::string PlayerPresenter::PlayingStatus() const {
  return PlayerStatusText({.frame = wantedFrame_,
                           .lastFrame = static_cast<std::int64_t>(playback_->Schedule().FrameCount()) - 1,
                           .tick = tick_,
                           .playing = playback_->Playing(),
                           .looping = playback_->Looping(),
                           .zoom = zoom_});
}

// A frame handed over after its time on screen is over has no due time left
// to compare with, and is not traced.
void PlayerPresenter::Trace(int frame, Playback::Time now) {
  const std::optional<Playback::Time> due = playback_->FrameDueAt(now);
  if (!due || playback_->At(now).frame != static_cast<std::size_t>(frame)) return;
  *trace_ << frame << ' ' << due->count() << ' ' << now.count() << std::endl;
}

}  // namespace tavrin
