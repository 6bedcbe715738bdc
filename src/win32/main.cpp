// tavrin.exe: the window on Windows. Takes the settings file as its argument,
// or asks for it; "--encoding NAME" before it reads a settings file without a
// byte order mark in NAME instead of the system's code page. Given a
// splash.ani (known by its content) it plays it.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "common/Path.h"
#include "common/Text.h"
#include "output/AniReader.h"
#include "win32/Handles.h"
#include "win32/MainWindow.h"
#include "win32/PlayerWindow.h"

namespace {

// The command-line arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  const tavrin::win32::ArgvHandle arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> narrow;
  for (int i = 1; arguments && i < count; ++i) narrow.push_back(tavrin::Utf8FromWide(arguments.Get()[i]));
  return narrow;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  // A splash.ani (known by its content) is played.
  if (const auto args = Arguments(); !args.empty() && tavrin::FileLooksLikeAni(tavrin::NativePath(args[0]))) {
    return tavrin::win32::RunPlayer(instance, tavrin::NativePath(args[0]), showCommand);
  }

  tavrin::win32::MainWindow window(instance);
  const tavrin::WindowArguments arguments = tavrin::ParseWindowArguments(Arguments());
  if (!arguments.error.empty()) {
    window.ShowError(arguments.error);
    return tavrin::kBadWindowArguments;
  }
  if (!window.Create(arguments.settings, arguments.encoding)) return 0;
  window.Show(showCommand);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
