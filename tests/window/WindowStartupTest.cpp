#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "common/Path.h"
#include "version/VersionText.h"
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

TEST(WindowStart, HelpAndVersionOnlyAsTheOneArgument) {
  constexpr char kToolkit[] = "Toolkit 1.2.3\n";
  const std::string help = WindowInfoText(std::vector<std::string>{"--help"}, kToolkit).value_or("");
  EXPECT_THAT(help, testing::StartsWith("Usage: tavrin [--encoding NAME] [SETTINGS]\n       tavrin FILE\n"));
  EXPECT_THAT(help, testing::EndsWith("\n  64  the command line is wrong\n"));
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> text;
  } cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"--version"}, VersionText("tavrin") + kToolkit},
      {{}, std::nullopt},
      {{"splash.ini"}, std::nullopt},
      {{"--help", "splash.ini"}, std::nullopt},
      {{"splash.ini", "--version"}, std::nullopt},
      {{"--encoding", "--help"}, std::nullopt},
      {{"-help"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(WindowInfoText(c.arguments, kToolkit), c.text);
  }
}

TEST(WindowStart, APlayerForASplashAniWhateverItsNameElseTheConverter) {
  test::TempDir folder;
  const std::string data = std::string(TAVRIN_TEST_DATA_DIR) + "/ani/";
  const std::string animation =
      PathUtf8(folder.Write("named.ini", test::ReadFileText(NativePath(data + "three_frames_256x1.ani"))));
  const std::string settings = PathUtf8(folder.Write("splash.ini", "[ConvertSetting]\r\nSourceFPS=30\r\n"));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> player;
    std::string settings;  // the converter's
    std::string error;
  } cases[] = {
      {"animation", {data + "three_frames_256x1.ani"}, data + "three_frames_256x1.ani", "", ""},
      {"damaged animation", {data + "truncated_table.ani"}, data + "truncated_table.ani", "", ""},
      {"animation by content", {animation, "ignored"}, animation, "", ""},
      {"settings", {settings}, std::nullopt, settings, ""},
      {"missing file", {data + "missing.ani"}, std::nullopt, data + "missing.ani", ""},
      {"no argument", {}, std::nullopt, "", ""},
      {"encoding first", {"--encoding", "CP932", animation}, std::nullopt, animation, ""},
      {"bad encoding",
       {"--encoding", "NO-SUCH-CODE"},
       std::nullopt,
       "",
       "Unknown encoding \"NO-SUCH-CODE\" (such as CP932)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowChoice choice = ChooseWindow(c.arguments);
    EXPECT_EQ(choice.player ? std::optional(PathUtf8(*choice.player)) : std::nullopt, c.player);
    EXPECT_EQ(choice.converter.settings, c.settings);
    EXPECT_EQ(choice.converter.error, c.error);
  }
}

}  // namespace
}  // namespace tavrin
