// The Windows window's tests, cross-built and run under Wine on a virtual
// display: the window behaviour tests through the Win32 window, and its
// layout as designed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>

#include "WindowBehaviour.h"
#include "common/Text.h"
#include "win32/Fonts.h"
#include "win32/MainWindow.h"

namespace tavrin {
namespace {

// The window with its boxes answered and recorded. What the window showed is
// kept when it closes.
class TestWindow : public win32::MainWindow {
 public:
  TestWindow() : MainWindow(GetModuleHandleW(nullptr)) {}

  std::optional<std::string> choice;
  int asked = 0;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<std::string> lastLog;
  std::string lastCaption;

  std::optional<std::string> AskSettingsFile() override {
    ++asked;
    return choice;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void End() override {
    KeepWhatIsShown();
    MainWindow::End();
  }

  std::vector<std::string> ShownLog() const {
    if (!Handle()) return lastLog;
    std::vector<std::string> lines;
    const auto count = SendMessageW(LogList(), LB_GETCOUNT, 0, 0);
    for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
      std::wstring line(static_cast<std::size_t>(SendMessageW(LogList(), LB_GETTEXTLEN, i, 0)), L'\0');
      SendMessageW(LogList(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
      lines.push_back(Utf8FromWide(line));
    }
    return lines;
  }
  std::string ShownCaption() const {
    if (!Handle()) return lastCaption;
    std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    caption.resize(
        static_cast<std::size_t>(GetWindowTextW(Handle(), caption.data(), static_cast<int>(caption.size()))));
    return Utf8FromWide(caption);
  }
  void KeepWhatIsShown() {
    if (!Handle()) return;
    lastLog = ShownLog();
    lastCaption = ShownCaption();
  }
};

// Runs the window's messages until the condition holds; false after a minute.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;  // the test goes on after a window ends
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The Win32 window on Wine's display, driven as the behaviour tests ask.
class Win32Driver {
  using Phase = WindowPresenter::Phase;

 public:
  std::optional<std::string> choice;

  void Start(const std::string& argument) {
    window_->choice = choice;
    window_->Create(argument, std::nullopt, &gate_);
  }
  void ShowAndRunToEnd() {
    window_->Show(SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return CurrentPhase() != Phase::Ready && CurrentPhase() != Phase::Running; }));
  }
  void HoldRun() { gate_.Hold(); }
  void ShowWhileTheRunIsHeld() {
    window_->Show(SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return gate_.Arrived(); }));
  }
  void Close() {
    window_->KeepWhatIsShown();
    SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  }

  Phase CurrentPhase() const { return window_->Phase(); }
  int Asked() const { return window_->asked; }
  std::vector<std::string> Messages() const { return window_->messages; }
  std::vector<std::string> Errors() const { return window_->errors; }
  std::vector<std::string> Log() const { return window_->ShownLog(); }
  std::string Caption() const { return window_->ShownCaption(); }
  const Raster* Preview() const { return window_->Picture().Empty() ? nullptr : &window_->Picture(); }
  bool Ended() const { return CurrentPhase() == Phase::Ended && !window_->Handle(); }

 private:
  test::RunGate gate_;
  std::unique_ptr<TestWindow> window_ = std::make_unique<TestWindow>();  // last: its run goes before the gate
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32Window, WindowBehaviour, Win32Driver);

// A rectangle of a child window in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST(Win32Window, WindowIsLaidOutAsDesignedAndDrawsThePreview) {
  // A frame that cannot be read leaves the window open and idle.
  test::RunFolder folder;
  folder.WriteText("frame0.bmp", "not a bitmap");
  folder.WriteSettings();
  TestWindow window;
  ASSERT_TRUE(window.Create(folder.SettingsPath()));
  window.Show(SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([] { return true; }));
  EXPECT_EQ(window.ShownCaption(), "Fixed Tavrin");

  RECT client;
  GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right - client.left, 257);
  EXPECT_EQ(client.bottom - client.top, 480);
  const RECT list = ChildRect(window.LogList());
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.top, 0);
  EXPECT_EQ(list.right, 257);
  EXPECT_EQ(list.bottom, 97);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.LogList(), WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -12);

  // A frame drawn at the top of the preview, its dithered form below it.
  const Raster loaded = test::Pattern(256, 2, 100);
  const Raster dithered = test::Dithered(loaded);
  window.ClearPreview();
  window.ShowFrame(loaded, dithered);
  UpdateWindow(window.Handle());
  HDC dc = GetDC(window.Handle());
  for (const auto& [y, raster, row] : {std::tuple{96 + 1, &loaded, 1}, std::tuple{96 + 3, &dithered, 1}}) {
    for (int x : {0, 100, 255}) {
      const auto pixel = raster->ScanLine(row).subspan(static_cast<std::size_t>(x) * 3, 3);
      EXPECT_EQ(GetPixel(dc, x, y), RGB(pixel[2], pixel[1], pixel[0])) << "x " << x << ", y " << y;
    }
  }
  ReleaseDC(window.Handle(), dc);
}

// The log's rows fit the font the window chose: the designed 12 pixels where
// the designed face is there (its lines are 12 pixels at this size), as high
// as the font's lines where a fallback face needs more. The Wine check runs
// this as Western Windows has it (no designed face: the fallback is taller)
// and with IPA P Gothic, made for the designed face's metrics, under the
// designed face's name (TAVRIN_DESIGN_FACE=1 says which).
TEST(Win32Window, LogRowsFitTheFontChosen) {
  test::RunFolder folder;
  folder.WriteText("frame0.bmp", "not a bitmap");
  folder.WriteSettings();
  TestWindow window;
  ASSERT_TRUE(window.Create(folder.SettingsPath()));
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window.LogList(), WM_GETFONT, 0, 0));
  const int rows = static_cast<int>(SendMessageW(window.LogList(), LB_GETITEMHEIGHT, 0, 0));
  const int line = win32::LineHeight(font);
  RecordProperty("rows", rows);
  EXPECT_EQ(rows, std::max(12, line)) << "lines of " << line << " pixels";
  const char* expected = std::getenv("TAVRIN_DESIGN_FACE");
  const bool designed = win32::FaceInstalled(L"ＭＳ Ｐゴシック");
  ASSERT_EQ(designed, expected != nullptr && std::string(expected) == "1");
  if (designed) {
    // 12 with the face itself on Windows; Wine rounds a face of its metrics
    // (ascent and descent adding up to the size) one pixel up.
    EXPECT_LE(rows, 13);
  } else {
    EXPECT_GT(rows, 12);  // the fallback's lines are taller: 12 would cut them
  }
}

}  // namespace
}  // namespace tavrin
