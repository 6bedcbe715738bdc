// The Windows player's tests, cross-built and run under Wine on a virtual
// display: the player behaviour tests through the Win32 window, and how it
// draws and lays out the frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "PlayerBehaviour.h"
#include "ScopedLanguage.h"
#include "common/Text.h"
#include "win32/Fonts.h"
#include "win32/PlayerWindow.h"
#include "window/PlayerTexts.h"

namespace tavrin {
namespace {

// The window with its error boxes recorded instead of shown, and its
// wake-ups noted as they are asked for.
class TestPlayerWindow : public win32::PlayerWindow {
 public:
  explicit TestPlayerWindow(PlayerPresenter::Clock clock) : PlayerWindow(GetModuleHandleW(nullptr), std::move(clock)) {}

  std::optional<Playback::Time> wake;
  std::optional<Playback::Time> fileChecks;
  std::vector<std::string> errors;

  void WakeIn(Playback::Time wait) override {
    wake = wait;
    PlayerWindow::WakeIn(wait);
  }
  void StopWaking() override {
    wake.reset();
    PlayerWindow::StopWaking();
  }
  void CheckFileEvery(Playback::Time interval) override {
    fileChecks = interval;
    PlayerWindow::CheckFileEvery(interval);
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

std::string ControlText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

// The Win32 player on Wine's display, driven as the behaviour tests ask: keys
// arrive as the message loop hands them to the window (arrows as WM_KEYDOWN,
// the rest as the WM_CHAR TranslateMessage makes), the Loop box is clicked.
class Win32Driver {
 public:
  bool Open(const std::filesystem::path& path, PlayerPresenter::Clock clock) {
    window_ = std::make_unique<TestPlayerWindow>(std::move(clock));
    if (!window_->Open(path)) return false;
    window_->Show(SW_SHOWNOACTIVATE);
    return true;
  }
  void Refresh() { window_->Presenter().Refresh(); }
  // The file timer's message, as the message loop hands it to the window.
  void CheckFile() { SendMessageW(window_->Handle(), WM_TIMER, win32::kPlayerFileTimerId, 0); }
  void Press(std::string_view key) {
    if (key == "Left" || key == "Right") {
      SendMessageW(window_->Handle(), WM_KEYDOWN, key == "Left" ? VK_LEFT : VK_RIGHT, 0);
    } else {
      SendMessageW(window_->Handle(), WM_CHAR, key == "Space" ? L' ' : static_cast<WPARAM>(key[0]), 0);
    }
  }
  void ClickLoopBox() { SendMessageW(window_->LoopBox(), BM_CLICK, 0, 0); }
  // The window's messages and wake-ups, as the program's loop runs them.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      window_->Pump(10);  // a quit message left by an earlier test's window is no matter here
    }
    return true;
  }

  int ShownFrame() const { return window_->Presenter().ShownFrame(); }
  std::array<std::uint8_t, 3> ShownPixel(int x, int y) const {
    const auto at = window_->Picture().begin() + 3 * (y * 256 + x);
    return {at[2], at[1], at[0]};
  }
  std::string Status() const { return ControlText(window_->StatusLine()); }
  bool LoopChecked() const { return SendMessageW(window_->LoopBox(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  std::pair<int, int> FrameAreaSize() const {
    RECT client;
    GetClientRect(window_->FrameArea(), &client);
    return {client.right, client.bottom};
  }
  std::optional<Playback::Time> Wake() const { return window_->wake; }
  std::optional<Playback::Time> FileChecks() const { return window_->fileChecks; }
  std::vector<std::string> Errors() const { return window_->errors; }
  const Playback& State() const { return window_->Presenter().State(); }
  int Zoom() const { return window_->Presenter().Zoom(); }

  TestPlayerWindow& Window() { return *window_; }

 private:
  std::unique_ptr<TestPlayerWindow> window_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32Player, PlayerBehaviour, Win32Driver);

using Win32PlayerWindow = PlayerBehaviour<Win32Driver>;

// A rectangle of a child window in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST_F(Win32PlayerWindow, DrawsEveryPixelAsAWholeSquareWithTheBarBelow) {
  ASSERT_TRUE(Open());
  ExpectShown(0);
  TestPlayerWindow& player = window.Window();
  EXPECT_EQ(ControlText(player.Handle()), "splash.ani - Tavrin FixVersion");
  SetWindowPos(player.Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // Frame 0: pixel 0 red, the rest black.
  for (const int zoom : {1, 2, 3, 4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    window.Press(std::string(1, static_cast<char>('0' + zoom)));
    UpdateWindow(player.FrameArea());
    HDC dc = GetDC(player.FrameArea());
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, zoom - 1, zoom - 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, zoom, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, zoom), RGB(0, 0, 0));
    ReleaseDC(player.FrameArea(), dc);

    RECT client;
    GetClientRect(player.Handle(), &client);
    const RECT area = ChildRect(player.FrameArea());
    const RECT status = ChildRect(player.StatusLine());
    const RECT loop = ChildRect(player.LoopBox());
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.left + area.right, client.right) << "centred";
    EXPECT_GE(status.top, area.bottom);
    EXPECT_LE(status.right, loop.left);
    EXPECT_LE(loop.right, client.right);
    EXPECT_LE(std::max(status.bottom, loop.bottom), client.bottom);
  }
}

// The player's texts in the language LANGUAGE names, read at each lookup as
// the catalogues compiled into the program read it.
TEST_F(Win32PlayerWindow, TextsAreJapaneseUnderAJapaneseLanguage) {
  const test::ScopedLanguage japanese("ja");
  ASSERT_TRUE(Open());
  window.Press("Space");
  window.Press("L");
  window.Press("3");
  EXPECT_EQ(window.Status(), "フレーム 0 (0-3)   ティック 0   0.000 秒   一時停止中   ループ: オフ   3倍");
  EXPECT_EQ(ControlText(window.Window().LoopBox()), "ループ");
}

TEST_F(Win32PlayerWindow, TextsAreEnglishInALanguageWithoutACatalogue) {
  const test::ScopedLanguage french("fr");
  ASSERT_TRUE(Open());
  window.Press("Space");
  EXPECT_EQ(window.Status(), "Frame 0 (0-3)   tick 0   0.000 s   paused   loop on   2x");
  EXPECT_EQ(ControlText(window.Window().LoopBox()), "Loop");
}

// Each text measured with GetTextExtentPoint32W in the control's own font
// (under Wine a face from fonts-noto-cjk, found through fontconfig) against
// the control's client area, at every zoom; the font has a glyph for every
// character, so the Japanese shows at all.
TEST_F(Win32PlayerWindow, TextsFitTheirPlaceInJapanese) {
  const test::ScopedLanguage japanese("ja");
  ASSERT_TRUE(Open());
  TestPlayerWindow& player = window.Window();
  const auto font = reinterpret_cast<HFONT>(SendMessageW(player.StatusLine(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW face{};
  GetObjectW(font, sizeof face, &face);
  const std::string faceName = Utf8FromWide(face.lfFaceName);
  EXPECT_TRUE(win32::FontShows(font, WideFromUtf8(LoopBoxText() + WidestPlayerStatusTexts(1).front())))
      << faceName << " lacks glyphs of the texts";

  for (const int zoom : {1, 2, 3, 4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    window.Press(std::string(1, static_cast<char>('0' + zoom)));
    RECT room;
    GetClientRect(player.StatusLine(), &room);
    for (const std::string& text : WidestPlayerStatusTexts(zoom)) {
      SCOPED_TRACE(text);
      player.ShowStatus(text);
      const SIZE needed = win32::TextExtent(font, WideFromUtf8(ControlText(player.StatusLine())));
      std::printf("status, %s %ldpx, zoom %d: %ld x %ld of %ld x %ld px: %s\n", faceName.c_str(), -face.lfHeight, zoom,
                  needed.cx, needed.cy, room.right, room.bottom, text.c_str());
      EXPECT_LE(needed.cx, room.right);
      EXPECT_LE(needed.cy, room.bottom);
    }
    RECT loop;
    GetClientRect(player.LoopBox(), &loop);
    const SIZE text = win32::TextExtent(font, WideFromUtf8(ControlText(player.LoopBox())));
    const int square = GetSystemMetrics(SM_CXMENUCHECK);
    std::printf("loop box, zoom %d: %d + %ld x %ld of %ld x %ld px\n", zoom, square, text.cx, text.cy, loop.right,
                loop.bottom);
    EXPECT_LE(square + text.cx, loop.right);
    EXPECT_LE(text.cy, loop.bottom);
    EXPECT_LE(ChildRect(player.StatusLine()).right, ChildRect(player.LoopBox()).left);
  }
}

}  // namespace
}  // namespace tavrin
