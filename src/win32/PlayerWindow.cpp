#include "win32/PlayerWindow.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/Text.h"
#include "common/Translate.h"
#include "output/AniFormat.h"
#include "win32/Fonts.h"
#include "win32/WindowClass.h"
#include "window/PlayerTexts.h"
#include "window/WindowPresenter.h"

// Older headers lack it; systems before Windows 10 1803 refuse it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tavrin::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TavrinFixVersionPlayer";
constexpr wchar_t kFrameAreaClass[] = L"TavrinFixVersionPlayerFrame";
constexpr int kIconResource = 1;  // see tavrin.rc

// The decoding thread posted tasks.
constexpr UINT kTasksMessage = WM_APP + 1;
constexpr int kLoopBoxId = 101;

// The bar below the frame, in pixels at 96 dpi; the frame itself is in screen
// pixels, 256 * zoom wide, so every b15 pixel is a whole square.
constexpr int kMinBarWidth = 440;
constexpr int kBarHeight = 24;
constexpr int kBarMargin = 4;
constexpr int kLineHeight = 16;
// Between the check box's square and its text.
constexpr int kCheckTextGap = 6;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// 100-nanosecond units, the waitable timer's.
constexpr std::int64_t kNanosecondsPerTimerUnit = 100;

// timeBeginPeriod / timeEndPeriod, looked up at run time so the program
// needs no DLL beyond the ones every Windows loads for a window.
using TimePeriodCall = UINT(WINAPI*)(UINT);
TimePeriodCall TimePeriodFunction(const char* name) {
  HMODULE winmm = LoadLibraryW(L"winmm.dll");
  if (!winmm) return nullptr;
  return reinterpret_cast<TimePeriodCall>(reinterpret_cast<void (*)()>(GetProcAddress(winmm, name)));
}

// The system's message font at the monitor's dpi; where it lacks glyphs of
// the player's texts in the user's language, a Japanese face of its size.
FontHandle PlayerFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  return FontShowing(metrics.lfMessageFont, WideFromUtf8(LoopBoxText() + PlayerStatusText({})));
}

}  // namespace

WakeTimer::WakeTimer() {
  handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  highResolution_ = handle_ != nullptr;
  if (handle_) return;
  if (const TimePeriodCall begin = TimePeriodFunction("timeBeginPeriod")) raisedResolution_ = begin(1) == 0;
  handle_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

WakeTimer::~WakeTimer() {
  if (handle_) CloseHandle(handle_);
  if (!raisedResolution_) return;
  if (const TimePeriodCall end = TimePeriodFunction("timeEndPeriod")) end(1);
}

void WakeTimer::Start(Playback::Time wait) {
  // Negative: relative to now. Rounded up, and at least one unit.
  const std::int64_t units = (wait.count() + kNanosecondsPerTimerUnit - 1) / kNanosecondsPerTimerUnit;
  LARGE_INTEGER due;
  due.QuadPart = -std::max<std::int64_t>(units, 1);
  SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE);
}

void WakeTimer::Stop() { CancelWaitableTimer(handle_); }

Playback::Time PerformanceCounterNow() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  // Whole seconds apart from the rest, so nothing overflows.
  return std::chrono::seconds(counter.QuadPart / frequency) +
         Playback::Time((counter.QuadPart % frequency) * 1'000'000'000 / frequency);
}

PlayerWindow::PlayerWindow(HINSTANCE instance, PlayerPresenter::Clock clock)
    : instance_(instance),
      presenter_(*this, clock ? std::move(clock) : PlayerPresenter::Clock(&PerformanceCounterNow)) {
  RegisterWindowClass(instance_, kWindowClass, WindowProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                      LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource)));
  RegisterWindowClass(instance_, kFrameAreaClass, FrameAreaProc, nullptr, nullptr);
}

PlayerWindow::~PlayerWindow() {
  if (window_) DestroyWindow(window_);
}

bool PlayerWindow::Open(const std::filesystem::path& path) {
  const std::wstring caption = WideFromUtf8(PlayerCaption(path));
  CreateWindowExW(0, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                  instance_, this);
  if (!window_) return false;
  if (!timer_.Handle()) {
    ShowError(Tr("The player cannot run: Windows gave it no timer."));
    return false;
  }
  return presenter_.Open(path);
}

void PlayerWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  presenter_.WindowShown();
}

bool PlayerWindow::Pump(DWORD milliseconds) {
  const HANDLE timer = timer_.Handle();
  if (MsgWaitForMultipleObjectsEx(1, &timer, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0) {
    presenter_.Refresh();
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

LRESULT CALLBACK PlayerWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DispatchToOwner(window, message, wParam, lParam, &PlayerWindow::window_, &PlayerWindow::HandleMessage);
}

// The frame area belongs to the window that created it.
LRESULT CALLBACK PlayerWindow::FrameAreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    auto* self = reinterpret_cast<PlayerWindow*>(GetWindowLongPtrW(GetParent(area), GWLP_USERDATA));
    if (self) {
      self->PaintFrameArea();
      return 0;
    }
  }
  return DefWindowProcW(area, message, wParam, lParam);
}

LRESULT PlayerWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_COMMAND:
      OnCommand(wParam);
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(wParam);
      return 0;
    case WM_CHAR:
      OnChar(wParam);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case kTasksMessage:
      RunPostedTasks();
      return 0;
    case WM_TIMER:
      if (wParam == kPlayerFileTimerId) presenter_.CheckFile();
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void PlayerWindow::OnCreate() {
  area_ = CreateWindowExW(0, kFrameAreaClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_, nullptr, instance_,
                          nullptr);
  status_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0,
                            window_, nullptr, instance_, nullptr);
  // No tab stop and no keeping of the focus: Space belongs to play / pause.
  loop_ =
      CreateWindowExW(0, L"BUTTON", WideFromUtf8(LoopBoxText()).c_str(), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0,
                      0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLoopBoxId)), instance_, nullptr);
  dpi_ = GetDpiForWindow(window_);
  font_ = PlayerFont(dpi_);
  for (HWND control : {status_, loop_}) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  Layout();
}

void PlayerWindow::OnCommand(WPARAM wParam) {
  if (LOWORD(wParam) != kLoopBoxId || HIWORD(wParam) != BN_CLICKED) return;
  SetFocus(window_);
  presenter_.LoopBoxClicked(SendMessageW(loop_, BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void PlayerWindow::OnKeyDown(WPARAM key) {
  if (key == VK_LEFT) presenter_.Press(PlayerKey::PreviousFrame);
  if (key == VK_RIGHT) presenter_.Press(PlayerKey::NextFrame);
}

// Every other key by its character, as TranslateMessage makes it.
void PlayerWindow::OnChar(WPARAM character) {
  if (const auto key = PlayerKeyForCharacter(static_cast<char32_t>(character))) presenter_.Press(*key);
}

void PlayerWindow::OnDestroy() {
  presenter_.Close();  // nothing is posted from here on
  window_ = nullptr;
  area_ = status_ = loop_ = nullptr;
  PostQuitMessage(0);
}

void PlayerWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  dpi_ = dpi;
  font_ = PlayerFont(dpi_);
  for (HWND control : {status_, loop_}) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  Layout();
}

int PlayerWindow::Scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI); }

// The frame area centred at the top, the bar below it; the client area just
// holds them. The status line has room for its widest text at the zoom and
// the Loop box for its square and text, both measured in their font, and
// the line is as high as the font's characters.
void PlayerWindow::Layout() {
  int widestStatus = 0;
  for (const std::string& text : WidestPlayerStatusTexts(zoom_)) {
    widestStatus = std::max<int>(widestStatus, TextExtent(font_.Get(), WideFromUtf8(text)).cx);
  }
  const SIZE loopText = TextExtent(font_.Get(), WideFromUtf8(LoopBoxText()));
  const int loopWidth = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_) + Scaled(kCheckTextGap) + loopText.cx;
  const int lineHeight = std::max<int>(Scaled(kLineHeight), loopText.cy);
  const int barHeight = std::max(Scaled(kBarHeight), lineHeight + Scaled(kBarMargin));

  const int areaWidth = kScreenWidth * zoom_;
  const int areaHeight = rows_ * zoom_;
  const int width = std::max({areaWidth, Scaled(kMinBarWidth), widestStatus + loopWidth + 3 * Scaled(kBarMargin)});
  const int height = areaHeight + barHeight;
  RECT frame = {0, 0, width, height};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(area_, nullptr, (width - areaWidth) / 2, 0, areaWidth, areaHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  const int lineTop = areaHeight + (barHeight - lineHeight) / 2;
  const int loopLeft = width - Scaled(kBarMargin) - loopWidth;
  SetWindowPos(status_, nullptr, Scaled(kBarMargin), lineTop, loopLeft - 2 * Scaled(kBarMargin), lineHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(loop_, nullptr, loopLeft, lineTop, loopWidth, lineHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame too: what it kept is drawn at the old zoom.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Black, then the frame stretched by the zoom: COLORONCOLOR repeats whole
// pixels, never blends them.
void PlayerWindow::PaintFrameArea() {
  PaintScope paint(area_);
  RECT client;
  GetClientRect(area_, &client);
  if (bgr_.empty()) {
    FillRect(paint.Dc(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  const BITMAPINFO info = TopDownBgrInfo(kScreenWidth, pictureRows_);
  SetStretchBltMode(paint.Dc(), COLORONCOLOR);
  StretchDIBits(paint.Dc(), 0, 0, kScreenWidth * zoom_, pictureRows_ * zoom_, 0, 0, kScreenWidth, pictureRows_,
                bgr_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// Drawn at once rather than at the next WM_PAINT: the frame is due now.
void PlayerWindow::ShowPicture(const PlayerPicture& picture) {
  bgr_.resize(picture.rgb.size());
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    bgr_[i] = picture.rgb[i + 2];
    bgr_[i + 1] = picture.rgb[i + 1];
    bgr_[i + 2] = picture.rgb[i];
  }
  pictureRows_ = picture.rows;
  InvalidateRect(area_, nullptr, FALSE);
  UpdateWindow(area_);
}

void PlayerWindow::ShowStatus(const std::string& text) { SetWindowTextW(status_, WideFromUtf8(text).c_str()); }

void PlayerWindow::SetZoom(int zoom, int rows) {
  zoom_ = zoom;
  rows_ = rows;
  Layout();
}

void PlayerWindow::SetLoopBox(bool checked) {
  SendMessageW(loop_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void PlayerWindow::WakeIn(Playback::Time wait) { timer_.Start(wait); }

void PlayerWindow::StopWaking() { timer_.Stop(); }

void PlayerWindow::CheckFileEvery(Playback::Time interval) {
  SetTimer(window_, kPlayerFileTimerId,
           static_cast<UINT>(std::chrono::ceil<std::chrono::milliseconds>(interval).count()), nullptr);
}

// On the decoding thread. The window handle does not change while the
// presenter decodes (it stops before the window goes), and PostMessage is
// safe from any thread.
void PlayerWindow::PostToUiThread(std::function<void()> task) {
  {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(window_, kTasksMessage, 0, 0);
}

void PlayerWindow::RunPostedTasks() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  for (const auto& task : tasks) task();
}

void PlayerWindow::ShowError(const std::string& text) {
  HWND owner = window_ && IsWindowVisible(window_) ? window_ : nullptr;
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
}

int RunPlayer(HINSTANCE instance, const std::filesystem::path& path, int showCommand) {
  PlayerWindow player(instance);
  if (!player.Open(path)) return 1;
  player.Show(showCommand);
  while (player.Pump(INFINITE)) {
  }
  return 0;
}

}  // namespace tavrin::win32
