// tavrin.exe: the window on Windows. Takes the settings file as its argument,
// or asks for it; "--encoding NAME" before it reads a settings file without a
// byte order mark in NAME instead of the system's code page. Given a
// splash.ani (known by its content) it plays it.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <string>
#include <vector>

#include "common/WindowsCommandLine.h"
#include "win32/MainWindow.h"
#include "win32/PlayerWindow.h"
#include "window/WindowStartup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const tavrin::WindowChoice choice = tavrin::ChooseWindow(tavrin::Utf8CommandLineArguments());
  if (choice.player) return tavrin::win32::RunPlayer(instance, *choice.player, showCommand);

  tavrin::win32::MainWindow window(instance);
  const tavrin::WindowArguments& arguments = choice.converter;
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
