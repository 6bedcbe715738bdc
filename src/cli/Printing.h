#pragma once
// What several of tavrin-cli's commands print alike: an error line, a help
// text, the start-up problems of a settings file, and the error that stopped
// a command that reads a splash.ani.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

// The name every message begins with.
inline constexpr std::string_view kProgram = "tavrin-cli";

// "tavrin-cli: <message>" on its own line.
void PrintError(std::ostream& err, const std::string& message);

// Prints a command's --help text; returns kExitOk.
int PrintHelp(std::string_view help, std::ostream& out);

// Whether the settings file is there; if not, prints the error.
bool SettingsFileFound(const std::string& settingsPath, std::ostream& err);

// The start-up problems, one per line, followed by their "hint:" lines.
void PrintStartupProblems(const std::vector<std::string>& problems, const TSplash& splash,
                          const std::string& settingsPath, const std::optional<Charset>& encoding, std::ostream& err);

// Prints the failure being handled and returns its exit status: a malformed
// splash.ani is kExitMalformed; any other error, kExitCannotWrite while
// writing and kExitCannotRead otherwise.
int ReportFailure(std::ostream& err, bool writing);

}  // namespace tavrin
