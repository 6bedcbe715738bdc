// window_driver.exe: runs one program and acts as its user, for the window's
// checks under Wine. It watches only the windows of the process it started,
// so a program left over from an earlier step can never be mistaken for this
// one, and it answers a message box by pressing the box's own OK button
// (by its control id), again and again until the box is gone: the answer does
// not depend on where the keyboard focus is.
//
//   window_driver.exe [--timeout SECONDS] [--close-at TITLE_REGEX] [--step STEP]... [--no-output]
//                     [--open NAME] -- PROGRAM [ARGUMENT...]
//
// An open dialog is answered as a user who types NAME (--open) and presses
// OK: a relative NAME is found in the folder the dialog shows, so the answer
// tells where the dialog started. Without --open it is cancelled.
//
// With --no-output the program starts without standard handles, as one
// started from the desktop does: what it would print has nowhere to go.
//
// The steps act on the program's window one after the other, as a user of
// the player would; a step that waits waits within the one time limit:
//   title REGEX    waits for a window whose title matches; the next steps
//                  act on it
//   status REGEX   waits until the window's status line (its STATIC control)
//                  matches
//   changed        waits until the status line differs from what the last
//                  status or changed step read
//   key NAME       posts a key to the window itself, whatever has the focus:
//                  Left and Right as WM_KEYDOWN, Space and any one character
//                  as WM_CHAR
//   sleep MS       waits so many milliseconds
//   replace FROM TO
//                  renames the file FROM over the file TO (in the program's
//                  folder), as the converter puts a new splash.ani in place
//   close          closes the window as Alt+F4 does
//
// It prints, in UTF-8, one line per event:
//   box: TEXT            a message box appeared (CR and LF written as \r, \n)
//   dialog: TITLE        an open dialog appeared
//   closed at: TITLE     the main window's title matched; it was closed as
//                        Alt+F4 closes it
//   window: TITLE        a title step found its window
//   status: TEXT         a status or changed step's status line
//   replaced: FROM TO    a replace step, done
//   not replaced: FROM TO (error N)
//                        a replace step that failed; the steps go on
//   key: NAME, slept: MS, closed: TITLE
//                        the other steps, done
//   exit: STATUS         the program ended
//   timeout              the program was still running after SECONDS; it is
//                        ended so that nothing of it outlives this step
//                        (with the step it was waiting at, if any)
// and exits 0 when the program ended by itself, 2 on the time limit, 64 on a
// wrong command line, 1 when the program could not be started.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Step {
  std::wstring verb;
  std::wstring argument;
};

struct Options {
  int timeoutSeconds = 120;
  std::optional<std::wregex> closeAt;
  std::vector<Step> steps;
  std::vector<std::wstring> command;
  bool noOutput = false;                 // the program starts with no standard handles, as from the desktop
  std::optional<std::wstring> openName;  // typed into an open dialog; none: it is cancelled
};

// "verb argument": the verb up to the first space.
std::optional<Step> ParseStep(const std::wstring& text) {
  const std::size_t space = text.find(L' ');
  Step step{text.substr(0, space), space == std::wstring::npos ? L"" : text.substr(space + 1)};
  const bool bare = step.verb == L"close" || step.verb == L"changed";
  const bool known = bare || step.verb == L"title" || step.verb == L"status" || step.verb == L"key" ||
                     step.verb == L"sleep" || step.verb == L"replace";
  if (!known || bare != step.argument.empty()) return std::nullopt;
  return step;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

void Print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::optional<Options> ParseOptions(int argc, wchar_t** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--") {
      ++i;
      break;
    }
    if (arg == L"--no-output") {
      options.noOutput = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    if (arg == L"--timeout") {
      options.timeoutSeconds = _wtoi(argv[++i]);
    } else if (arg == L"--close-at") {
      options.closeAt.emplace(argv[++i]);
    } else if (arg == L"--open") {
      options.openName = argv[++i];
    } else if (arg == L"--step") {
      const auto step = ParseStep(argv[++i]);
      if (!step) return std::nullopt;
      options.steps.push_back(*step);
    } else {
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) options.command.emplace_back(argv[i]);
  if (options.command.empty() || options.timeoutSeconds <= 0) return std::nullopt;
  return options;
}

// One argument quoted the way CommandLineToArgvW splits it again.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s.processId && IsWindowVisible(window)) s.found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsMessageBox(HWND window) { return ClassName(window) == L"#32770"; }

// The file name field of an open dialog (the combo box of the Explorer-style
// dialog, or the older edit field), or null for a box without one.
HWND FileNameField(HWND dialog) {
  constexpr int kFileNameCombo = 0x47C;  // cmb13
  constexpr int kFileNameEdit = 0x480;   // edt1
  if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) return combo;
  return GetDlgItem(dialog, kFileNameEdit);
}

// A control's text, asked of the control itself (another process's window
// keeps no copy the system could give), never waiting long on a busy program.
std::wstring ControlText(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           1000, &copied)) {
    return {};
  }
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

// The first STATIC control among a window's children: the player's status line.
HWND StatusLine(HWND window) {
  HWND found = nullptr;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM context) -> BOOL {
        if (ClassName(child) != L"Static") return TRUE;
        *reinterpret_cast<HWND*>(context) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The message of a box: the text of its static controls (the icon has none).
std::wstring BoxText(HWND box) {
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM context) -> BOOL {
        if (ClassName(child) == L"Static") *reinterpret_cast<std::wstring*>(context) += WindowText(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

std::string Escaped(const std::wstring& text) {
  std::string escaped;
  for (const char c : Utf8(text)) {
    if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Presses the box's OK button through its dialog procedure, as a click does.
void PressOk(HWND box) {
  SendMessageTimeoutW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)),
                      SMTO_ABORTIFHUNG, 1000, nullptr);
}

class Driver {
 public:
  explicit Driver(Options options) : options_(std::move(options)) {}

  int Run() {
    if (!Start()) return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    while (WaitForSingleObject(process_.hProcess, 20) == WAIT_TIMEOUT) {
      if (std::chrono::steady_clock::now() > deadline) return GiveUp();
      ActOnWindows();
      while (nextStep_ < options_.steps.size() && TakeStep(options_.steps[nextStep_])) {
        ++nextStep_;
        stepStarted_ = std::chrono::steady_clock::now();
      }
    }
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    Print("exit: " + std::to_string(status));
    return 0;
  }

  ~Driver() {
    if (process_.hProcess) CloseHandle(process_.hProcess);
    if (process_.hThread) CloseHandle(process_.hThread);
  }

 private:
  bool Start() {
    std::wstring commandLine;
    for (const auto& arg : options_.command) commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Given as none, the handles are not the driver's own.
    if (options_.noOutput) startup.dwFlags = STARTF_USESTDHANDLES;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_)) {
      Print("cannot start: " + Utf8(commandLine) + " (error " + std::to_string(GetLastError()) + ")");
      return false;
    }
    return true;
  }

  void ActOnWindows() {
    for (HWND window : VisibleWindowsOf(process_.dwProcessId)) {
      if (IsMessageBox(window) && FileNameField(window)) {
        AnswerOpenDialog(window);
      } else if (IsMessageBox(window)) {
        if (answered_.insert(window).second) Print("box: " + Escaped(BoxText(window)));
        PressOk(window);
      } else if (options_.closeAt && !closed_ && std::regex_match(WindowText(window), *options_.closeAt)) {
        closed_ = true;
        Print("closed at: " + Utf8(WindowText(window)));
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
    }
  }

  // Types the name and presses OK, or cancels, until the dialog is gone.
  void AnswerOpenDialog(HWND dialog) {
    if (answered_.insert(dialog).second) Print("dialog: " + Utf8(WindowText(dialog)));
    if (!options_.openName) {
      SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)), SMTO_ABORTIFHUNG, 1000, nullptr);
      return;
    }
    SendMessageTimeoutW(FileNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(options_.openName->c_str()),
                        SMTO_ABORTIFHUNG, 1000, nullptr);
    PressOk(dialog);
  }

  // Does the step, or finds that it must wait on: false then.
  bool TakeStep(const Step& step) {
    if (step.verb == L"title") {
      for (HWND window : VisibleWindowsOf(process_.dwProcessId)) {
        if (IsMessageBox(window) || !std::regex_match(WindowText(window), std::wregex(step.argument))) continue;
        target_ = window;
        Print("window: " + Utf8(WindowText(window)));
        return true;
      }
      return false;
    }
    if (step.verb == L"sleep") {
      if (std::chrono::steady_clock::now() - stepStarted_ < std::chrono::milliseconds(_wtoi(step.argument.c_str()))) {
        return false;
      }
      Print("slept: " + Utf8(step.argument));
      return true;
    }
    if (step.verb == L"replace") {
      Replace(step.argument);
      return true;
    }
    if (!target_) return false;  // the steps below need a title step before them
    if (step.verb == L"status" || step.verb == L"changed") {
      const std::wstring text = ControlText(StatusLine(target_));
      const bool found =
          step.verb == L"status" ? std::regex_match(text, std::wregex(step.argument)) : text != lastStatus_;
      if (!found) return false;
      lastStatus_ = text;
      Print("status: " + Utf8(text));
    } else if (step.verb == L"key") {
      PostKey(step.argument);
      Print("key: " + Utf8(step.argument));
    } else {
      Print("closed: " + Utf8(WindowText(target_)));
      PostMessageW(target_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return true;
  }

  void PostKey(const std::wstring& name) {
    if (name == L"Left" || name == L"Right") {
      PostMessageW(target_, WM_KEYDOWN, name == L"Left" ? VK_LEFT : VK_RIGHT, 0);
    } else {
      PostMessageW(target_, WM_CHAR, name == L"Space" ? L' ' : name[0], 0);
    }
  }

  // "FROM TO", replaced the way the converter's rename replaces its output.
  static void Replace(const std::wstring& names) {
    const std::size_t space = names.find(L' ');
    const std::wstring from = names.substr(0, space);
    const std::wstring to = space == std::wstring::npos ? L"" : names.substr(space + 1);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Print("replaced: " + Utf8(names));
    } else {
      Print("not replaced: " + Utf8(names) + " (error " + std::to_string(GetLastError()) + ")");
    }
  }

  int GiveUp() {
    if (nextStep_ < options_.steps.size()) {
      const Step& step = options_.steps[nextStep_];
      Print("timeout at step: " + Utf8(step.verb + L" " + step.argument));
    }
    Print("timeout");
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 10000);
    return 2;
  }

  Options options_;
  PROCESS_INFORMATION process_{};
  std::set<HWND> answered_;
  bool closed_ = false;
  std::size_t nextStep_ = 0;
  std::chrono::steady_clock::time_point stepStarted_ = std::chrono::steady_clock::now();
  HWND target_ = nullptr;  // the window of the last title step
  std::wstring lastStatus_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  auto options = ParseOptions(argc, argv);
  if (!options) {
    Print(
        "usage: window_driver.exe [--timeout SECONDS] [--close-at TITLE_REGEX] [--step STEP]... [--no-output] "
        "[--open NAME] -- PROGRAM [ARGUMENT...]");
    return 64;
  }
  return Driver(std::move(*options)).Run();
}
