/*
 * Runs the list command in-process on small generated folders and compares what it prints with
 * fixed text and with a plain conversion of the same settings. A test first fills a RunFolder with
 * frames and a settings file, then hands the settings path to RunTool, which returns the exit
 * status and both output streams. A further run without the word list shows whether both commands
 * report a problem in the same words.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"
#include "common/Text.h"

namespace tavrin {
namespace {

using testing::HasSubstr;

using test::Result;
using test::RunTool;

TEST(ListCommand, ListPrintsTheRunsSettingsAndFramesAndWarnsOfTheirOrder) {
  test::RunFolder folder;
  // Names compare character by character, so the '1' of frame10 sorts before the '9' of frame9.
  // The heights 4 and 2 differ so that the size column shows which file took which place.
  folder.WriteFrame("frame10.bmp", test::Pattern(256, 4));
  folder.WriteFrame("frame9.bmp", test::Pattern(256, 2));
  folder.WriteSettings("frame*.bmp", 24);

  const Result r = RunTool({"list", folder.SettingsPath()});

  EXPECT_EQ(r.status, kExitOk) << r.err;
  const std::string warning =
      "warning: frame10.bmp comes before frame9.bmp: the numbers in the frame names have different widths, and the "
      "frames go in name order, not in number order (give every number the same count of digits)\n";
  // The whole text is compared, so the column widths, the order of the lines and the warning's
  // place after the table are all fixed.
  EXPECT_EQ(r.out, "settings: " + folder.SettingsPath() +
                       "\n"
                       "  folder          " +
                       folder.BaseDir() +
                       "\n"
                       "  SourceFileMask  frame*.bmp\n"
                       "  SourceFPS       24\n"
                       "  flags           0x00000000 (none)\n"
                       "frame   vsync  size       file\n"
                       "    0       0  256 x 4    frame10.bmp\n"
                       "    1       2  256 x 2    frame9.bmp\n" +
                       warning);
  EXPECT_EQ(r.err, "");

  // The conversion says the same on standard error, and its log stays as it was.
  const Result run = RunTool({"-q", folder.SettingsPath()});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.err, warning);
  EXPECT_THAT(test::ReadFileText(folder / "splash.log"), testing::Not(HasSubstr("warning")));
}

// list reads the settings as a conversion would, --encoding included, and
// explains the same problems with the same hint lines.
TEST(ListCommand, ListTakesTheEncodingAndGivesTheConversionsHints) {
  test::RunFolder folder;
  folder.WriteFrame(
      "\u30D5\u30EC\u30FC\u30E0"
      "0.bmp",
      test::Pattern(256, 2));
  // The mask is stored in code page 932 while the frame was named in UTF-8, so the two match only
  // once the settings are decoded with that encoding.
  folder.WriteText("splash.ini", Charset::Named("CP932")
                                     ->Encode("[ConvertSetting]\r\nSourceFileMask=\u30D5\u30EC"
                                              "\u30FC\u30E0*.bmp\r\nSourceFPS=30\r\n")
                                     .value());

  const Result withoutEncoding = RunTool({"list", folder.SettingsPath()});
  EXPECT_EQ(withoutEncoding.status, kExitStartupProblems);
  EXPECT_THAT(withoutEncoding.err, HasSubstr("\nhint: "));
  // Comparing with a real conversion keeps both commands in step without repeating the message
  // here.
  EXPECT_EQ(withoutEncoding.err, RunTool({folder.SettingsPath()}).err);

  const Result listed = RunTool({"list", "--encoding", "CP932", folder.SettingsPath()});
  EXPECT_EQ(listed.status, kExitOk) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("    0       0  256 x 2    \u30D5\u30EC\u30FC\u30E0"
                                    "0.bmp\n"));
  EXPECT_EQ(listed.err, "");
}

}  // namespace
}  // namespace tavrin
