#pragma once
// The main window on Windows, a thin view over the window presenter: caption
// "Fixed Tavrin", a client area of 257 x 480, the log list `LogLst` at (0, 0)
// 257 x 97 with 12-pixel rows (taller where the font chosen needs it: a
// fallback for the designed face), the preview `PrevImg` 256 x 384 at (0, 96),
// button-face background. Sizes are in pixels at 96 dpi and grow with the
// monitor's scale; the preview is then stretched.
//
// One window class, a window procedure that dispatches to named handlers,
// the list created once as a child control; the preview is drawn by the
// window itself from a 24-bit picture. The run posts a message when it has
// news; the presenter shows it at once or at the next screen refresh.
#include <windows.h>

#include <string>

#include "raster/Raster.h"
#include "win32/Handles.h"
#include "window/WindowPresenter.h"

namespace tavrin::win32 {

class MainWindow : public WindowView {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window, still hidden, and runs the start-up with the
  // settings argument (UTF-8), encoding and run observer (see
  // WindowPresenter::Start). False when the program ends at once.
  bool Create(const std::string& settingsArgument, const std::optional<Charset>& encoding = std::nullopt,
              RunObserver* runObserver = nullptr);

  // The folder the open dialog starts in (UTF-8); empty: the system's choice.
  void SetDialogFolder(const std::string& folder) { dialogFolder_ = folder; }

  // Shows the window; the run starts once it is on screen.
  void Show(int showCommand);

  // For tests: the window (null once destroyed), its log list, the preview's
  // picture and the presenter's phase.
  HWND Handle() const { return window_; }
  HWND LogList() const { return logLst_; }
  const Raster& Picture() const { return prevImg_; }
  WindowPresenter::Phase Phase() const { return presenter_.CurrentPhase(); }

  // WindowView: the open dialog and the boxes, modal over the window once it
  // is on screen.
  std::optional<std::string> AskSettingsFile() override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  // WindowView: what the window draws.
  void ShowCaption(const std::string& caption) override;
  void AddLogLines(std::span<const std::string> lines) override;
  void ClearPreview() override;
  void ShowFrame(const Raster& loaded, const Raster& dithered) override;
  // WindowView: the window's life.
  void PostNews() override;
  void ScheduleRefresh(int milliseconds) override;
  void End() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void OnCreate();
  void OnPaint();
  void OnRefreshTimer();
  void OnClose();
  void OnDestroy();
  void OnDpiChanged(UINT dpi, const RECT& suggested);

  void ApplyDpi(UINT dpi);
  int Scaled(int pixels) const;
  RECT PreviewRect() const;
  HWND BoxOwner() const;
  void ShowBox(const std::string& text, UINT icon);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND logLst_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  FontHandle font_;
  std::string dialogFolder_;
  Raster prevImg_;             // empty (not drawn) until the start-up passes, then black
  WindowPresenter presenter_;  // last: gone before the members it uses
};

}  // namespace tavrin::win32
