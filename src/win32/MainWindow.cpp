#include "win32/MainWindow.h"

#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/Path.h"
#include "common/Text.h"
#include "win32/Fonts.h"
#include "win32/WindowClass.h"

namespace tavrin::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TavrinFixVersionWindow";
constexpr int kIconResource = 1;  // see tavrin.rc

// The run has news; the window asks itself to start the run once it is on
// screen; the refresh timer shows news that came too soon after the last.
constexpr UINT kNewsMessage = WM_APP + 1;
constexpr UINT kShownMessage = WM_APP + 2;
constexpr UINT_PTR kRefreshTimer = 1;

// The design's numbers are in window/WindowLayout.h.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

constexpr wchar_t kDesignFace[] = L"ＭＳ Ｐゴシック";

// The designed face where it is installed, else the system's UI font;
// 12-pixel characters either way, scaled with the monitor. The designed
// face's lines are 12 pixels high; a fallback's are often more (LogRowHeight).
FontHandle MakeDesignFont(UINT dpi) {
  LOGFONTW font{};
  if (FaceInstalled(kDesignFace)) {
    font.lfCharSet = SHIFTJIS_CHARSET;
    wcsncpy_s(font.lfFaceName, kDesignFace, _TRUNCATE);
  } else {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    font = metrics.lfMessageFont;
  }
  font.lfHeight = -MulDiv(kFontHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  font.lfWidth = 0;
  return FontHandle(CreateFontIndirectW(&font));
}

// The log's rows: the designed height, or the font's lines where they are
// taller, so no row is cut at the top and the bottom.
int LogRowHeight(HFONT font, int designed) { return std::max(designed, LineHeight(font)); }

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance), presenter_(*this) {
  RegisterWindowClass(instance_, kWindowClass, WindowProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                      LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource)));
}

MainWindow::~MainWindow() {
  if (window_) DestroyWindow(window_);
}

bool MainWindow::Create(const std::string& settingsArgument, const std::optional<Charset>& encoding,
                        RunObserver* runObserver) {
  const std::wstring caption = WideFromUtf8(kWindowCaption);
  CreateWindowExW(0, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                  kClientHeight, nullptr, nullptr, instance_, this);
  if (!window_) return false;
  presenter_.Start(settingsArgument, encoding, runObserver);
  return !presenter_.Ended();
}

void MainWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  PostMessageW(window_, kShownMessage, 0, 0);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DispatchToOwner(window, message, wParam, lParam, &MainWindow::window_, &MainWindow::HandleMessage);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case kShownMessage:
      presenter_.WindowShown();
      return 0;
    case kNewsMessage:
      presenter_.News();
      return 0;
    case WM_TIMER:
      if (wParam == kRefreshTimer) OnRefreshTimer();
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void MainWindow::OnCreate() {
  logLst_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0, window_,
                            nullptr, instance_, nullptr);
  ApplyDpi(GetDpiForWindow(window_));
}

// Sizes everything for the monitor's dpi: the client area, the list, the
// font and the rows (a new font resets the list's row height, so the rows
// come after it).
void MainWindow::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  RECT frame = {0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(logLst_, HWND_TOP, Scaled(kLogListRect.left), Scaled(kLogListRect.top), Scaled(kLogListRect.width),
               Scaled(kLogListRect.height), SWP_NOACTIVATE);
  font_ = MakeDesignFont(dpi_);
  SendMessageW(logLst_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  SendMessageW(logLst_, LB_SETITEMHEIGHT, 0, LogRowHeight(font_.Get(), Scaled(kLogItemHeight)));
  InvalidateRect(window_, nullptr, TRUE);
}

int MainWindow::Scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI); }

RECT MainWindow::PreviewRect() const {
  return {0, Scaled(kPreviewTop), Scaled(kPreviewWidth), Scaled(kPreviewTop + kPreviewHeight)};
}

void MainWindow::OnPaint() {
  PaintScope paint(window_);
  if (prevImg_.Empty()) return;  // the background shows until the start-up passes
  const BITMAPINFO info = TopDownBgrInfo(prevImg_.Width(), prevImg_.Height());
  const RECT target = PreviewRect();
  SetStretchBltMode(paint.Dc(), COLORONCOLOR);
  StretchDIBits(paint.Dc(), target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0,
                prevImg_.Width(), prevImg_.Height(), prevImg_.Pixels().data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void MainWindow::OnRefreshTimer() {
  KillTimer(window_, kRefreshTimer);
  presenter_.Refresh();
}

void MainWindow::OnClose() {
  presenter_.Close();  // a run in progress stops; the previous files stay
  DestroyWindow(window_);
}

void MainWindow::OnDestroy() {
  presenter_.Close();
  window_ = nullptr;
  PostQuitMessage(0);
}

void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyDpi(dpi);
}

std::optional<std::string> MainWindow::AskSettingsFile() {
  const std::wstring title = WideFromUtf8(kOpenDialogTitle);
  // One filter entry: description, pattern, then the empty entry that ends the list.
  std::wstring filter = WideFromUtf8(kSettingsFilterName) + L'\0' + WideFromUtf8(kSettingsFileName) + L'\0';
  filter += L'\0';
  std::vector<wchar_t> fileName(32768, L'\0');  // room for a long path
  // A path in the proposed name is where the dialog starts.
  std::wstring proposed = WideFromUtf8(kSettingsFileName);
  if (!dialogFolder_.empty()) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(NativePath(dialogFolder_), ec);
    if (!ec) proposed = (folder / proposed).wstring();
  }
  proposed.copy(fileName.data(), std::min(proposed.size(), fileName.size() - 1));

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = BoxOwner();
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  return Utf8FromWide(fileName.data());
}

void MainWindow::ClearPreview() {
  prevImg_.Reset(kPreviewWidth, kPreviewHeight);
  const RECT preview = PreviewRect();
  InvalidateRect(window_, &preview, FALSE);
}

void MainWindow::ShowFrame(const Raster& loaded, const Raster& dithered) {
  DrawFrameOnPreview(prevImg_, loaded, dithered);
  const RECT preview = PreviewRect();
  InvalidateRect(window_, &preview, FALSE);
}

void MainWindow::AddLogLines(std::span<const std::string> lines) {
  SendMessageW(logLst_, WM_SETREDRAW, FALSE, 0);
  LRESULT last = LB_ERR;
  for (const std::string& line : lines)
    last = SendMessageW(logLst_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(line).c_str()));
  if (last >= 0) SendMessageW(logLst_, LB_SETCURSEL, static_cast<WPARAM>(last), 0);  // scrolls it into view
  SendMessageW(logLst_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(logLst_, nullptr, TRUE);
}

void MainWindow::ShowCaption(const std::string& caption) { SetWindowTextW(window_, WideFromUtf8(caption).c_str()); }

void MainWindow::ShowMessage(const std::string& text) { ShowBox(text, 0); }

void MainWindow::ShowError(const std::string& text) { ShowBox(text, MB_ICONERROR); }

// Boxes belong to the window once it is on screen; before that they stand alone.
HWND MainWindow::BoxOwner() const { return window_ && IsWindowVisible(window_) ? window_ : nullptr; }

void MainWindow::ShowBox(const std::string& text, UINT icon) {
  MessageBoxW(BoxOwner(), WideFromUtf8(text).c_str(), WideFromUtf8(kApplicationTitle).c_str(), MB_OK | icon);
}

void MainWindow::End() {
  if (window_) DestroyWindow(window_);
}

// On the run's thread: PostMessage is safe from any thread, and fails
// harmlessly once the window is gone.
void MainWindow::PostNews() { PostMessageW(window_, kNewsMessage, 0, 0); }

// Without a timer to be had, the news is shown at once.
void MainWindow::ScheduleRefresh(int milliseconds) {
  if (!SetTimer(window_, kRefreshTimer, static_cast<UINT>(milliseconds), nullptr)) presenter_.Refresh();
}

}  // namespace tavrin::win32
