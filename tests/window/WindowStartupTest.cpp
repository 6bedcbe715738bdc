#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "window/WindowStartup.h"

namespace tavrin {
namespace {

TEST(WindowArguments, SettingsFileAfterAnOptionalEncoding) {
  struct Case {
    std::vector<std::string> arguments;
    std::string settings;
    std::optional<std::string> encoding;
    std::string error;
  } cases[] = {
      {{}, "", std::nullopt, ""},
      {{"a/splash.ini"}, "a/splash.ini", std::nullopt, ""},
      {{"--encoding", "CP932", "splash.ini"}, "splash.ini", "CP932", ""},
      {{"--encoding", "CP932"}, "", "CP932", ""},
      {{"--encoding", "NO-SUCH-CODE", "splash.ini"},
       "splash.ini",
       std::nullopt,
       "Unknown encoding \"NO-SUCH-CODE\" (such as CP932)."},
      {{"--encoding"}, "", std::nullopt, "Unknown encoding \"\" (such as CP932)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const WindowArguments parsed = ParseWindowArguments(c.arguments);
    EXPECT_EQ(parsed.settings, c.settings);
    EXPECT_EQ(parsed.encoding ? std::optional(parsed.encoding->Name()) : std::nullopt, c.encoding);
    EXPECT_EQ(parsed.error, c.error);
  }
}

}  // namespace
}  // namespace tavrin
