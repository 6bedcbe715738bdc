/*
 * Words and lays out what the commands print: errors, warnings, hints, help texts and padded table
 * cells. Output goes to the stream the caller passes, so the same hint lines can follow start-up
 * problems on one stream and a dropped-frames line on another. ReportFailure turns the exception
 * being handled into a message and an exit status. For padding, text is walked one UTF-8 character
 * at a time, and each is decoded and counted as one or two columns.
 */
#include "cli/Printing.h"

#include <exception>

#include "cli/ExitStatus.h"
#include "common/Translate.h"
#include "convert/ConversionRun.h"
#include "convert/Hints.h"
#include "convert/Startup.h"
#include "output/AniReader.h"

namespace tavrin {

void PrintError(std::ostream& err, const std::string& message) { err << kProgram << ": " << message << '\n'; }

int PrintHelp(std::initializer_list<const char*> paragraphs, std::ostream& out) {
  std::vector<std::string> translated;
  for (const char* paragraph : paragraphs) translated.push_back(Tr(paragraph));
  return PrintTranslatedHelp(translated, out);
}

int PrintTranslatedHelp(const std::vector<std::string>& paragraphs, std::ostream& out) {
  bool first = true;
  for (const std::string& paragraph : paragraphs) {
    // Each paragraph ends in its own line break, so one more before all but the first leaves a
    // blank line between two and none at the end.
    out << (first ? "" : "\n") << paragraph;
    first = false;
  }
  return kExitOk;
}

bool SettingsFileFound(const std::string& settingsPath, std::ostream& err) {
  if (SettingsFileExists(settingsPath)) return true;
  PrintError(err, FormatText(Tr("settings file not found: %1"), settingsPath));
  return false;
}

void PrintWarning(std::ostream& out, const std::string& text) { out << FormatText(Tr("warning: %1"), text) << '\n'; }

void PrintHints(const std::vector<std::string>& hints, std::ostream& err) {
  for (const std::string& hint : hints) err << HintLine(hint) << '\n';
}

void PrintStartupProblems(const std::vector<std::string>& problems, const TSplash& splash,
                          const std::string& settingsPath, const std::optional<Charset>& encoding, std::ostream& err) {
  for (const std::string& line : problems) err << line << '\n';
  PrintHints(StartupHints(splash, settingsPath, encoding), err);
}

void PrintDroppedFrames(std::int32_t dropped, std::ostream& out) {
  out << DroppedFramesLine(dropped) << '\n';
  PrintHints({DroppedFramesHint(dropped)}, out);
}

int ReportFailure(std::ostream& err, bool writing) {
  try {
    // Rethrows the exception being handled to sort it by type, so this has to be called from
    // inside a catch block; with no exception in hand, throw ends the program.
    throw;
  } catch (const AniFormatError& e) {
    PrintError(err, e.what());
    return kExitMalformed;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return writing ? kExitCannotWrite : kExitCannotRead;
  }
}

namespace {

// The code point of the UTF-8 character of `length` bytes at text[at] (a
// stray byte stands for itself).
char32_t CodePointAt(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  // Masks off the length marks of the lead byte, leaving 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes;
  // each further byte adds 6 bits. E3 81 82 gives 3, then 0xC1, then 0x3042, a wide kana. The
  // caller makes sure that all length bytes are there.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return code;
}

// East Asian wide and full-width characters, as terminals draw them.
bool IsWide(char32_t c) {
  // Half-width katakana, from 0xFF61 on, lie between the ranges and so count as one column.
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t TerminalColumns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8CharacterLength(text, at);
    columns += IsWide(CodePointAt(text, at, length)) ? 2 : 1;
    at += length;
  }
  return columns;
}

std::string PadToColumns(std::string_view text, std::size_t columns) {
  const std::size_t used = TerminalColumns(text);
  // The comparison keeps the unsigned difference from wrapping. Two kanji use 4 columns, so a
  // width of 16 adds 12 spaces; text 20 columns wide gets none and is not cut.
  return std::string(text) + std::string(used < columns ? columns - used : 0, ' ');
}

}  // namespace tavrin
