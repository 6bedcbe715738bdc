#pragma once
// tavrin-cli: converts the frames named by a settings file into splash.ani
// without a window. The whole tool is RunCli, so tests drive it in-process.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

class CommandLine;

// Exit statuses, also listed by --help.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupProblems = 1;  // settings file missing, or frames or settings to fix
inline constexpr int kExitRunFailed = 2;        // the conversion stopped on an error; nothing was replaced
inline constexpr int kExitLogNotReplaced = 3;   // splash.ani new, the log previous: nothing could undo it
inline constexpr int kExitOverBudget = 4;       // splash.ani would exceed --max-size; nothing was replaced
inline constexpr int kExitUsage = 64;           // bad command line
// A run stopped by SIGINT, SIGTERM or SIGHUP exits with 128 + the signal's
// number (see TemporaryRegistry.h).

// args: the command-line arguments after the program name. Results go to out
// (completion message, -v log lines), problems, errors and the progress line
// to err; the progress line is shown only when err is a terminal.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal);

// "tavrin-cli: <message>" on its own line.
void PrintError(std::ostream& err, const std::string& message);

// What the conversion and `list` share: the --encoding option; the check that
// the settings file is there (else the error, and false); the start-up
// problems, one per line, followed by their "hint:" lines.
void DeclareEncoding(CommandLine& line, std::optional<Charset>& encoding);
bool SettingsFileFound(const std::string& settingsPath, std::ostream& err);
void PrintStartupProblems(const std::vector<std::string>& problems, const TSplash& splash,
                          const std::string& settingsPath, const std::optional<Charset>& encoding, std::ostream& err);

}  // namespace tavrin
