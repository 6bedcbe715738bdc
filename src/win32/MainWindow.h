#pragma once
// The main window on Windows, a thin view over the window presenter: caption
// "Fixed Tavrin", a client area of 257 x 480, the log list `LogLst` at (0, 0)
// 257 x 97 with 12-pixel rows, the preview `PrevImg` 256 x 384 at (0, 96),
// button-face background. Sizes are in pixels at 96 dpi and grow with the
// monitor's scale; the preview is then stretched.
//
// One window class, a window procedure that dispatches to named handlers,
// the list created once as a child control; the preview is drawn by the
// window itself from a 24-bit picture. The conversion's worker posts
// kRefreshMessage; the handler takes the progress from the presenter.
#include <windows.h>

#include <string>

#include "app/WindowPresenter.h"
#include "raster/Raster.h"
#include "win32/Handles.h"

namespace tavrin::win32 {

class MainWindow final : public WindowView {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window, still hidden, and runs the start-up with the
  // program's first argument (UTF-8). False when the program ends at once.
  bool Create(const std::string& settingsArgument);

  // Shows the window; the run starts once it is on screen.
  void Show(int showCommand);

  // WindowView
  std::optional<std::string> AskSettingsFile() override;
  void ClearPreview() override;
  void ShowFrame(const Raster& loaded, const Raster& dithered) override;
  void AddLogLines(std::span<const std::string> lines) override;
  void ShowCaption(const std::string& caption) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void End() override;
  void RequestRefresh() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void OnCreate();
  void OnPaint();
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
  Raster prevImg_;             // empty (not drawn) until the start-up passes, then black
  WindowPresenter presenter_;  // last: gone before the members it uses
};

}  // namespace tavrin::win32
