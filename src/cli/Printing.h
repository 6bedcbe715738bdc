#pragma once
// What several of tavrin-cli's commands print alike: an error line, a help
// text, the start-up problems of a settings file, the error that stopped a
// command that reads a splash.ani, and columns of text that line up on a
// terminal in any language.
#include <cstdint>
#include <initializer_list>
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

// Prints a command's --help text, its paragraphs (texts marked with TrNoop,
// each ending in a line break) in the user's language with a blank line
// between them; returns kExitOk.
int PrintHelp(std::initializer_list<const char*> paragraphs, std::ostream& out);
// The same for paragraphs already in the user's language (made from a table).
int PrintTranslatedHelp(const std::vector<std::string>& paragraphs, std::ostream& out);

// Whether the settings file is there; if not, prints the error.
bool SettingsFileFound(const std::string& settingsPath, std::ostream& err);

// "warning: <text>" on its own line, in the user's language.
void PrintWarning(std::ostream& out, const std::string& text);

// The start-up problems, one per line exactly as the checks word them,
// followed by their hint lines in the user's language.
void PrintStartupProblems(const std::vector<std::string>& problems, const TSplash& splash,
                          const std::string& settingsPath, const std::optional<Charset>& encoding, std::ostream& err);
void PrintHints(const std::vector<std::string>& hints, std::ostream& err);

// After frames were left out (dropped > 0): the log's closing line
// (DroppedFramesLine), then its hint in the user's language.
void PrintDroppedFrames(std::int32_t dropped, std::ostream& out);

// Prints the failure being handled and returns its exit status: a malformed
// splash.ani is kExitMalformed; any other error, kExitCannotWrite while
// writing and kExitCannotRead otherwise.
int ReportFailure(std::ostream& err, bool writing);

// The columns a terminal gives UTF-8 text: two for each wide character
// (kana, kanji, hangul, full-width forms), one for any other.
std::size_t TerminalColumns(std::string_view text);
// text followed by spaces up to columns (none when it is as wide or wider),
// so that a translated word keeps a table's columns in line.
std::string PadToColumns(std::string_view text, std::size_t columns);

}  // namespace tavrin
