/*
 * Declares --encoding, looking its value up as a charset while the command line is read.
 */
#include "cli/SharedOptions.h"

#include <string>

#include "cli/CommandLine.h"
#include "common/Translate.h"

namespace tavrin {

void DeclareEncoding(CommandLine& line, std::optional<Charset>& encoding) {
  line.Value("", "--encoding", Tr("an encoding name (such as CP932)"), [&encoding](const std::string& name) {
    // An unknown name leaves encoding empty and returns the error text. The variable is captured
    // by reference and has to outlive the reading of line.
    encoding = Charset::Named(name);
    return encoding ? std::string() : FormatText(Tr("unknown encoding '%1'"), name);
  });
}

}  // namespace tavrin
