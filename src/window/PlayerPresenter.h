#pragma once
// The player's behaviour, written once for every window toolkit: `tavrin
// FILE.ani` shows the animation as the device will, each frame at its exact
// tick. A window (the Qt one on Linux, the Win32 one on Windows) implements
// PlayerView: it draws what the presenter tells it, wakes the presenter when
// asked and forwards the user's keys and the Loop check box.
//
// What is on screen when comes from Playback against the window's monotonic
// clock. Frames are decoded ahead of the one on screen on a thread of the
// presenter's own (FrameDecoder.h) and handed back on the window's thread; a frame that is due
// before it is decoded comes on screen the moment it is. The keys:
//   Space  play / pause        Left, Right  previous / next frame (pauses)
//   L      loop on / off       1 .. 4, +, =, -  zoom (whole multiples, crisp)
//
// The player follows the file: a few times a second it looks at what is at
// the path (its identity, FileIdentity.h), and when another file has taken
// its place (the converter renames each new splash.ani over the old one) it
// reads that one on the decoding thread, never the window's, and goes on at
// the same tick, or on the new last frame when the new animation is shorter.
// The picture on screen stays until the new file's frame is decoded, so
// nothing flickers. A file that cannot be read whole (written in place and not
// finished, or damaged) is passed over without a word: the previous one
// plays on, and the file is tried again when it next changes. A removed
// file changes nothing either. Each file is read whole into memory and no
// file is kept open, so nothing stops the converter from replacing it
// (Windows refuses to rename over a file another program has open).
//
// With TAVRIN_PLAYER_TRACE=FILE in the environment, every frame handed to
// the window while playing appends a line "FRAME DUE SHOWN" to FILE: the
// moment its tick began and the moment it was handed over, in nanoseconds on
// the window's clock. It measures how many frames reach the screen on their
// tick.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/FileIdentity.h"
#include "inspect/Playback.h"
#include "inspect/PlaybackSchedule.h"
#include "window/FrameDecoder.h"

namespace tavrin {

// The user's actions.
enum class PlayerKey { PlayPause, PreviousFrame, NextFrame, ToggleLoop, ZoomIn, ZoomOut, Zoom1, Zoom2, Zoom3, Zoom4 };

// The action of a character key, by its character: ' ', 'L' (or 'l'),
// '1' .. '4', '+', '=' and '-'. The arrow keys have no character; each window
// maps them itself.
std::optional<PlayerKey> PlayerKeyForCharacter(char32_t character);

inline constexpr int kMinPlayerZoom = 1;
inline constexpr int kMaxPlayerZoom = 4;
inline constexpr int kDefaultPlayerZoom = 2;

// How often the player looks for a replacement of its file: soon enough to
// feel immediate after a save, and the look costs one stat call.
inline constexpr Playback::Time kPlayerFileCheckInterval = std::chrono::milliseconds(250);

// The player window's caption: "<file name> - Tavrin FixVersion" (UTF-8).
std::string PlayerCaption(const std::filesystem::path& path);

// What the presenter asks of a window. Texts are UTF-8. Every call comes on
// the window's own thread, except PostToUiThread.
class PlayerView {
 public:
  virtual ~PlayerView() = default;

  // Draws the frame, every pixel a square of zoom x zoom screen pixels.
  virtual void ShowPicture(const PlayerPicture& picture) = 0;
  // The status line.
  virtual void ShowStatus(const std::string& text) = 0;
  // The frame area becomes 256 * zoom by rows * zoom pixels, the window
  // around it as large as it needs.
  virtual void SetZoom(int zoom, int rows) = 0;
  // The Loop check box.
  virtual void SetLoopBox(bool checked) = 0;
  // Calls PlayerPresenter::Refresh once, after the wait (a one-shot timer
  // as precise as the system has; a later call replaces an earlier one).
  virtual void WakeIn(Playback::Time wait) = 0;
  // The wake-up asked for, if any, is off.
  virtual void StopWaking() = 0;
  // Calls PlayerPresenter::CheckFile every interval until the window closes
  // (a plain repeating timer: a late look costs nothing).
  virtual void CheckFileEvery(Playback::Time interval) = 0;
  // Called on the decoding thread: runs the task on the window's thread.
  // Must only post, never block; a task still pending when the window goes
  // may be dropped.
  virtual void PostToUiThread(std::function<void()> task) = 0;
  // The error box; returns when it is answered.
  virtual void ShowError(const std::string& text) = 0;
};

struct LoadedAnimation;

class PlayerPresenter {
 public:
  // The window's monotonic clock.
  using Clock = std::function<Playback::Time()>;

  PlayerPresenter(PlayerView& view, Clock clock);
  ~PlayerPresenter();  // stops decoding
  PlayerPresenter(const PlayerPresenter&) = delete;
  PlayerPresenter& operator=(const PlayerPresenter&) = delete;

  // Reads the file, sizes the window and starts decoding from frame 0. When the file cannot be played, shows the error
  // box and returns false.
  bool Open(const std::filesystem::path& path);

  // The window is on screen: playing starts, looping, so the first frames
  // are not spent while the window is being created.
  void WindowShown();

  // Brings the window up to the clock's present: the frame due now, the
  // status line, and a wake-up when the next frame is due.
  void Refresh();

  // Looks whether another file has taken the path's place, and plays that
  // one if it can be read.
  void CheckFile();

  // A key or the Loop check box (clicked: it is already checked or not).
  void Press(PlayerKey key);
  void LoopBoxClicked(bool checked);

  // The window closes: decoding, waking and following the file stop; nothing
  // more is posted.
  void Close();

  // What the window was told, for tests: the frame whose picture it shows
  // (-1 before the first arrives), the status line, the zoom; and the
  // playback (once open).
  int ShownFrame() const { return shownFrame_; }
  const std::string& StatusText() const { return status_; }
  int Zoom() const { return zoom_; }
  const Playback& State() const { return *playback_; }

 private:
  // A new file read for a reload, waiting for its frame due to be decoded.
  struct Reload {
    FileIdentity stamp;                    // what the look saw
    std::optional<FileIdentity> identity;  // what was read
    PlaybackSchedule schedule;
    int rows = 0;
    std::uint64_t generation = 0;
    std::unique_ptr<FrameDecoder> decoder;
  };

  template <typename Action>
  void Guarded(Action action);
  void Act(PlayerKey key, Playback::Time now);
  void SetZoom(int zoom);
  void StartDecoding(std::shared_ptr<AnimationInMemory> animation);
  std::unique_ptr<FrameDecoder> NewDecoder(std::shared_ptr<AnimationInMemory> animation, int rows,
                                           std::uint64_t generation);
  void StartReload(const FileIdentity& stamp);
  void OnLoaded(LoadedAnimation& loaded);
  void OnReloadDecoded(int frame, std::shared_ptr<const PlayerPicture> picture);
  void RequestAround(int frame);
  void OnDecoded(int frame, std::shared_ptr<const PlayerPicture> picture, const std::string& failure);
  void Show(int frame, Playback::Time now);
  void Fail(const std::string& message);
  void UpdateStatus();
  std::string PlayingStatus() const;
  void Trace(int frame, Playback::Time now);

  PlayerView& view_;
  Clock clock_;
  std::filesystem::path path_;
  std::optional<FileIdentity> loadedStamp_;    // the file playing
  std::optional<FileIdentity> rejectedStamp_;  // the last one that could not be read
  std::optional<FileIdentity> loadingStamp_;   // the one being read
  std::uint64_t loads_ = 0;                    // reads started: only the last one's result counts
  std::optional<Playback> playback_;
  bool started_ = false;  // WindowShown came
  int rows_ = 0;          // the tallest frame's
  int zoom_ = kDefaultPlayerZoom;
  std::map<int, std::shared_ptr<const PlayerPicture>> cache_;
  std::set<int> pending_;  // asked of the decoder, not back yet
  int wantedFrame_ = 0;
  std::int64_t tick_ = 0;
  int shownFrame_ = -1;
  std::string status_;
  std::string failure_;
  std::unique_ptr<std::ofstream> trace_;
  std::uint64_t generation_ = 0;  // of the decoder: frames from an earlier one are dropped
  std::uint64_t lastGeneration_ = 0;
  // Tasks posted by the decoder run only while this is alive.
  std::shared_ptr<PlayerPresenter*> self_ = std::make_shared<PlayerPresenter*>(this);
  std::optional<Reload> reload_;           // the new file waiting to take over
  std::unique_ptr<FrameDecoder> decoder_;  // last: stopped before the members it hands frames to
};

}  // namespace tavrin
