#pragma once
// The player on Windows: `tavrin.exe FILE.ani`. A thin Win32 view over the
// core's PlayerPresenter, which owns the behaviour (see PlayerPresenter.h):
// a child area draws the frame at a whole zoom factor with StretchDIBits
// (nearest neighbour, crisp), a status line (a STATIC control) and a Loop
// check box sit below it, each as wide as its longest text in the player's
// font (the system's message font, or a Japanese face where that has no
// glyphs for the texts); the window's caption is "<file name> - Tavrin
// FixVersion".
//
// Timing: the clock is QueryPerformanceCounter, and the presenter's wake-up
// is a high-resolution waitable timer that the message loop waits on beside
// the window's messages (MsgWaitForMultipleObjectsEx), so a frame reaches the
// screen on its tick rather than a timer slice later. Where the system has no
// high-resolution timer, a normal one with the system's timer resolution
// raised to 1 ms does. The presenter's looks at the file come from a plain
// window timer (WM_TIMER): being late costs them nothing.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "win32/Handles.h"
#include "window/PlayerPresenter.h"

namespace tavrin::win32 {

// The system's timer that the message loop waits on; owns the raised timer
// resolution of the fallback.
class WakeTimer {
 public:
  WakeTimer();
  ~WakeTimer();
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  HANDLE Handle() const { return handle_; }
  bool HighResolution() const { return highResolution_; }
  void Start(Playback::Time wait);
  void Stop();

 private:
  HANDLE handle_ = nullptr;
  bool highResolution_ = false;
  bool raisedResolution_ = false;
};

// The window timer of the looks at the file (WM_TIMER's wParam).
inline constexpr UINT_PTR kPlayerFileTimerId = 1;

// QueryPerformanceCounter as a Playback time.
Playback::Time PerformanceCounterNow();

class PlayerWindow : public PlayerView {
 public:
  // The clock is PerformanceCounterNow unless a test gives one.
  explicit PlayerWindow(HINSTANCE instance, PlayerPresenter::Clock clock = {});
  ~PlayerWindow() override;
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;

  // Creates the window, still hidden, and opens the file: false (after the
  // error box) when it cannot be played.
  bool Open(const std::filesystem::path& path);
  // Shows the window; playing starts.
  void Show(int showCommand);

  // Handles the window's messages and the wake-up for up to `milliseconds`
  // (INFINITE: until one of them arrives). False once the program is to end.
  bool Pump(DWORD milliseconds);

  // For tests: the window and its parts (null once destroyed), the presenter
  // and the picture drawn (blue, green, red bytes, 256 pixels a row).
  HWND Handle() const { return window_; }
  HWND FrameArea() const { return area_; }
  HWND StatusLine() const { return status_; }
  HWND LoopBox() const { return loop_; }
  PlayerPresenter& Presenter() { return presenter_; }
  const std::vector<std::uint8_t>& Picture() const { return bgr_; }

  // PlayerView.
  void ShowPicture(const PlayerPicture& picture) override;
  void ShowStatus(const std::string& text) override;
  void SetZoom(int zoom, int rows) override;
  void SetLoopBox(bool checked) override;
  void WakeIn(Playback::Time wait) override;
  void StopWaking() override;
  void CheckFileEvery(Playback::Time interval) override;
  void PostToUiThread(std::function<void()> task) override;
  void ShowError(const std::string& text) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FrameAreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void OnCreate();
  void OnCommand(WPARAM wParam);
  void OnKeyDown(WPARAM key);
  void OnChar(WPARAM character);
  void OnDestroy();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void PaintFrameArea();
  void RunPostedTasks();

  void Layout();
  int Scaled(int pixels) const;

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND area_ = nullptr;
  HWND status_ = nullptr;
  HWND loop_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  FontHandle font_;
  int zoom_ = kDefaultPlayerZoom;
  int rows_ = 0;
  std::vector<std::uint8_t> bgr_;  // empty until the first frame: the area is black
  int pictureRows_ = 0;
  WakeTimer timer_;
  std::mutex tasksMutex_;
  std::vector<std::function<void()>> tasks_;  // posted by the decoding thread
  PlayerPresenter presenter_;                 // last: gone before the members it uses
};

// Plays the file for the program's main: the window, or an error box when the
// file cannot be played. Returns the exit status.
int RunPlayer(HINSTANCE instance, const std::filesystem::path& path, int showCommand);

}  // namespace tavrin::win32
