/*
 * Checks how the words of a command line become what the window program opens.
 * ParseWindowArguments splits them into an optional encoding, a settings path and an error;
 * WindowInfoText and WindowInfoBoxText answer the help and version requests; ChooseWindow settles
 * on a player or a converter and fills in the converter's starting state. The tests mostly run
 * tables of arguments against expected results, and share no state: those that need files write
 * them to a temporary folder of their own.
 */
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

// An encoding that is not known does not stop the parse: the settings path after it is still
// returned, beside the error. A trailing --encoding with no name is reported as an unknown
// encoding with an empty name, so it has no message of its own.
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
    // A failed EXPECT does not end the loop, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const WindowArguments parsed = ParseWindowArguments(c.arguments);
    EXPECT_EQ(parsed.settings, c.settings);
    // Compares by name, with nullopt for no encoding; a rejected name gives nullopt too, and only
    // the error tells the two apart.
    EXPECT_EQ(parsed.encoding ? std::optional(parsed.encoding->Name()) : std::nullopt, c.encoding);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The count of arguments matters as much as the spelling: --help with a file beside it, before or
// after, gives nullopt, and so does --help standing where the encoding name belongs.
TEST(WindowStart, HelpAndVersionOnlyAsTheOneArgument) {
  constexpr char kToolkit[] = "Toolkit 1.2.3\n";
  // If no help came back, the empty string makes the two matchers below fail instead of reading an
  // empty optional.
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

// The content decides, not the extension, and even a truncated animation goes to the player. An
// encoding in front sends the same animation to the converter as its settings file. A missing file
// also goes to the converter, with no error at this stage.
TEST(WindowStart, APlayerForASplashAniWhateverItsNameElseTheConverter) {
  test::TempDir folder;
  const std::string data = std::string(TAVRIN_TEST_DATA_DIR) + "/ani/";
  // A real animation under an .ini name, so a choice made by extension would fail the rows that
  // use it.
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
    // In the rows that expect a player, the converter's settings and error must stay empty.
    EXPECT_EQ(choice.converter.settings, c.settings);
    EXPECT_EQ(choice.converter.error, c.error);
  }
}

// What a user drops on the program, or names on its command line.
TEST(WindowStart, ADroppedFolderOrFrameStandsForItsSplashIni) {
  test::TempDir root;
  const std::string data = std::string(TAVRIN_TEST_DATA_DIR) + "/";
  const std::string bmp = test::ReadFileText(NativePath(data + "bmp/good/im-core-24.bmp"));
  const std::string gif = test::ReadFileText(NativePath(data + "video/transparent.gif"));
  // The mask f*.bmp does not match clip.gif, yet the clip's row still expects this file: being
  // beside splash.ini is enough, whatever the mask says.
  const std::string ini = "[ConvertSetting]\r\nSourceFileMask=f*.bmp\r\nSourceFPS=30\r\n";
  const std::string with = PathUtf8(root / "with");
  const std::string without = PathUtf8(root / "without");
  root.Write("with/splash.ini", ini);
  const std::string frame = PathUtf8(root.Write("with/f0.bmp", bmp));
  const std::string clip = PathUtf8(root.Write("with/clip.gif", gif));
  // The same settings text in the folder without splash.ini. It must be kept as given, while the
  // BMP and GIF beside it are refused.
  const std::string settingsOfAnyName = PathUtf8(root.Write("without/frames.txt", ini));
  const std::string lone = PathUtf8(root.Write("without/f0.bmp", bmp));
  const std::string loneClip = PathUtf8(root.Write("without/clip.gif", gif));
  // Also the expected result for the folder given with a trailing separator, so the join must not
  // leave a doubled one.
  const std::string inWith = PathUtf8(root / "with" / "splash.ini");
  const std::string noFolder = "There is no splash.ini in " + without +
                               ". Choose the settings file of its frames; the open dialog starts in that folder.";
  const auto notAFrame = [](const std::string& file, const char* kind) {
    return file + " is a frame or clip (" + kind +
           "), not a settings file, and there is no splash.ini beside it. Drop on the program the splash.ini that "
           "names the frames, or the folder that holds it.";
  };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string settings;
    // Set only for a folder without splash.ini, which leaves settings empty and gives a notice
    // rather than an error. A lone frame is the reverse: its own path stays in settings, with an
    // error and no dialog folder.
    std::string dialogFolder;
    std::string notice;
    std::string error;
    bool encoding = false;
  } cases[] = {
      {"a folder with splash.ini", {with}, inWith, "", "", ""},
      {"its path ending in a separator", {with + "/"}, inWith, "", "", ""},
      {"after an encoding", {"--encoding", "CP932", with}, inWith, "", "", "", true},
      {"a folder without", {without}, "", without, noFolder, ""},
      {"a frame beside splash.ini", {frame}, inWith, "", "", ""},
      {"a clip beside splash.ini", {clip}, inWith, "", "", ""},
      {"a frame alone", {lone}, lone, "", "", notAFrame(lone, "BMP")},
      {"a clip alone", {loneClip}, loneClip, "", "", notAFrame(loneClip, "GIF")},
      {"a settings file of any name", {settingsOfAnyName}, settingsOfAnyName, "", "", ""},
      {"a missing file", {without + "/missing.bmp"}, without + "/missing.bmp", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowChoice choice = ChooseWindow(c.arguments);
    EXPECT_FALSE(choice.player);
    EXPECT_EQ(choice.converter.settings, c.settings);
    EXPECT_EQ(choice.converter.dialogFolder, c.dialogFolder);
    EXPECT_EQ(choice.converter.notice, c.notice);
    EXPECT_EQ(choice.converter.error, c.error);
    EXPECT_EQ(choice.converter.encoding.has_value(), c.encoding);
  }
}

// A box lays the help out itself: one line a paragraph; the versions stay.
TEST(WindowStart, TheHelpInABoxIsGivenAsParagraphs) {
  const std::vector<std::string> help = {"--help"};
  const std::string boxed = WindowInfoBoxText(help, "").value_or("");
  // The match runs across the whole sentence, so a line break kept anywhere inside it would fail.
  EXPECT_THAT(boxed, testing::HasSubstr("\nConverts the frames named by the settings file SETTINGS (splash.ini): "
                                        "numbered still images, videos or animated images, into splash.ani"));
  EXPECT_THAT(boxed, testing::HasSubstr("\n  --encoding NAME  read a settings file without a byte order mark in NAME "
                                        "(CP932 for one saved on Japanese Windows); by default UTF-8\n"));
  EXPECT_EQ(WindowInfoBoxText(std::vector<std::string>{"--version"}, "Toolkit 1\n"),
            WindowInfoText(std::vector<std::string>{"--version"}, "Toolkit 1\n"));
  EXPECT_EQ(WindowInfoBoxText(std::vector<std::string>{"splash.ini"}, ""), std::nullopt);
}

}  // namespace
}  // namespace tavrin
