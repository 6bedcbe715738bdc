// tavrin.exe: the window on Windows. Takes the settings file as its first
// argument, or asks for it.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "win32/Handles.h"
#include "win32/MainWindow.h"
#include "win32/WideText.h"

namespace {

// The first command-line argument as UTF-8, empty when there is none.
std::string FirstArgument() {
  int count = 0;
  const tavrin::win32::ArgvHandle arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!arguments || count < 2) return {};
  return tavrin::win32::Narrow(arguments.Get()[1]);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  tavrin::win32::MainWindow window(instance);
  if (!window.Create(FirstArgument())) return 0;
  window.Show(showCommand);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
