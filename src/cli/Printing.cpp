#include "cli/Printing.h"

#include <exception>

#include "cli/ExitStatus.h"
#include "convert/Hints.h"
#include "convert/Startup.h"
#include "output/AniReader.h"

namespace tavrin {

void PrintError(std::ostream& err, const std::string& message) { err << kProgram << ": " << message << '\n'; }

int PrintHelp(std::string_view help, std::ostream& out) {
  out << help;
  return kExitOk;
}

bool SettingsFileFound(const std::string& settingsPath, std::ostream& err) {
  if (SettingsFileExists(settingsPath)) return true;
  PrintError(err, "settings file not found: " + settingsPath);
  return false;
}

void PrintStartupProblems(const std::vector<std::string>& problems, const TSplash& splash,
                          const std::string& settingsPath, const std::optional<Charset>& encoding, std::ostream& err) {
  for (const std::string& line : problems) err << line << '\n';
  for (const std::string& hint : StartupHints(splash, settingsPath, encoding)) err << "hint: " << hint << '\n';
}

int ReportFailure(std::ostream& err, bool writing) {
  try {
    throw;
  } catch (const AniFormatError& e) {
    PrintError(err, e.what());
    return kExitMalformed;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return writing ? kExitCannotWrite : kExitCannotRead;
  }
}

}  // namespace tavrin
