// tavrin.exe: the window on Windows. Takes the settings file as its argument,
// or asks for it; "--encoding NAME" before it reads a settings file without a
// byte order mark in NAME instead of the system's code page. Given a
// splash.ani (known by its content) it plays it. `tavrin --help` and
// `tavrin --version` answer on the console the program was started from (or
// where its output is redirected), or in a box when there is none.
//
// The process keeps the system's ANSI code page (the manifest names no other):
// a settings file without a byte order mark is read in it and splash.log
// written in it exactly as tavrin-cli.exe does. Every file and window call is
// a wide one, so names outside the code page and long paths need no UTF-8
// process code page.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/WindowsCommandLine.h"
#include "console/WindowsConsole.h"
#include "win32/MainWindow.h"
#include "win32/PlayerWindow.h"
#include "window/WindowStartup.h"

namespace {

// The help or the versions, where the user asked for them: printed, or in a
// box as a box lays it out.
void ShowInfoText(HINSTANCE instance, const std::vector<std::string>& args, const std::string& text) {
  if (tavrin::OutputToParentConsole()) {
    const tavrin::Utf8ConsoleStream console(std::cout, STD_OUTPUT_HANDLE);
    std::cout << text << std::flush;
  } else {
    tavrin::win32::MainWindow(instance).ShowMessage(tavrin::WindowInfoBoxText(args, {}).value_or(text));
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const std::vector<std::string> args = tavrin::Utf8CommandLineArguments();
  if (const auto text = tavrin::WindowInfoText(args, {})) {
    ShowInfoText(instance, args, *text);
    return 0;
  }
  const tavrin::WindowChoice choice = tavrin::ChooseWindow(args);
  if (choice.player) return tavrin::win32::RunPlayer(instance, *choice.player, showCommand);

  tavrin::win32::MainWindow window(instance);
  const tavrin::WindowArguments& arguments = choice.converter;
  if (!arguments.error.empty()) {
    window.ShowError(arguments.error);
    return tavrin::kBadWindowArguments;
  }
  if (!arguments.notice.empty()) window.ShowMessage(arguments.notice);
  window.SetDialogFolder(arguments.dialogFolder);
  if (!window.Create(arguments.settings, arguments.encoding)) return 0;
  window.Show(showCommand);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
