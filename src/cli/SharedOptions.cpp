#include "cli/SharedOptions.h"

#include <string>

#include "cli/CommandLine.h"

namespace tavrin {

void DeclareEncoding(CommandLine& line, std::optional<Charset>& encoding) {
  line.Value("", "--encoding", "an encoding name (such as CP932)", [&encoding](const std::string& name) {
    encoding = Charset::Named(name);
    return encoding ? std::string() : "unknown encoding '" + name + "'";
  });
}

}  // namespace tavrin
