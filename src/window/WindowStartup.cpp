#include "window/WindowStartup.h"

namespace tavrin {

WindowArguments ParseWindowArguments(std::span<const std::string> arguments) {
  WindowArguments parsed;
  std::size_t next = 0;
  if (next < arguments.size() && arguments[next] == "--encoding") {
    const std::string name = next + 1 < arguments.size() ? arguments[next + 1] : "";
    parsed.encoding = Charset::Named(name);
    if (!parsed.encoding) parsed.error = "Unknown encoding \"" + name + "\" (such as CP932).";
    next += 2;
  }
  if (next < arguments.size()) parsed.settings = arguments[next];
  return parsed;
}

}  // namespace tavrin
