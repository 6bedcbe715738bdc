#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::RunFolder;
using testing::HasSubstr;
using testing::StartsWith;

using test::Result;
using test::RunTool;

// Two good frames and their settings.
class CliRun : public testing::Test {
 protected:
  CliRun() {
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    folder.WriteFrame("frame1.bmp", Pattern(256, 4, 128));
    folder.WriteSettings();
  }
  RunFolder folder;
};

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  const Result help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: tavrin-cli [options] SETTINGS\n"));
  EXPECT_THAT(help.out, HasSubstr("64  the command line is wrong"));
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(RunTool({"-h"}).out, help.out);
  const Result version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tavrin-cli (Tavrin FixVersion) 1.0.0\n");
}

TEST(Cli, UsageErrorsExitWith64) {
  struct Case {
    std::vector<std::string> args;
    const char* firstLine;
  };
  const Case cases[] = {
      {{}, "tavrin-cli: missing SETTINGS (the path of splash.ini)\n"},
      {{"-x", "splash.ini"}, "tavrin-cli: unknown option '-x'\n"},
      {{"a.ini", "b.ini"}, "tavrin-cli: too many arguments: 'b.ini'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err, std::string(c.firstLine) + "Try 'tavrin-cli --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Cli, AMissingSettingsFileIsNamed) {
  RunFolder folder;
  const std::string path = (folder / "nope.ini").string();
  const Result r = RunTool({path});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.err, "tavrin-cli: settings file not found: " + path + "\n");
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(Cli, StartUpProblemsAreListedOnePerLine) {
  RunFolder folder;
  folder.WriteFrame("frame0.bmp", Pattern(300, 200));
  folder.WriteSettings("frame*.bmp", std::nullopt);
  const Result r = RunTool({folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.err, "frame0.bmp Width is not 256pixels.\nframe0.bmp Height is over 192pixels.\nSourceFPS is zero.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "splash.ini"}));
}

TEST_F(CliRun, SuccessPrintsTheCompletionMessageOnly) {
  const Result r = RunTool({folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, folder.BaseDir() + "splash.ani\nCreated.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::filesystem::exists(folder / "splash.ani"));
  EXPECT_TRUE(std::filesystem::exists(folder / "splash.log"));
}

TEST_F(CliRun, QuietAndVerboseDecideWhatGoesToStandardOutput) {
  const Result quiet = RunTool({"-q", folder.SettingsPath()}, true);
  EXPECT_EQ(quiet.status, kExitOk);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");

  const Result verbose = RunTool({"--verbose", "--", folder.SettingsPath()});
  EXPECT_EQ(verbose.status, kExitOk);
  const std::string log = test::ReadFileText(folder / "splash.log");
  ASSERT_THAT(log, HasSubstr("\r\nFrame:1 frame1.bmp VSync:2 CompressedSize:0byte DecompressedSize:"));
  std::string logLines = log;
  std::erase(logLines, '\r');
  EXPECT_EQ(verbose.out, logLines + folder.BaseDir() + "splash.ani\nCreated.\n");
}

TEST_F(CliRun, ProgressIsShownOnlyOnATerminal) {
  const Result r = RunTool({folder.SettingsPath()}, true);
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.err, HasSubstr("\rFrame 1 of 2"));
  EXPECT_THAT(r.err, HasSubstr("\rFrame 2 of 2"));
  EXPECT_EQ(r.err.back(), '\r');  // the line is wiped before the message
  EXPECT_EQ(r.out, folder.BaseDir() + "splash.ani\nCreated.\n");
}

TEST_F(CliRun, AFailedRunExitsWith2AndNamesTheError) {
  folder.WriteFrame("frame1.bmp", Pattern(256, 5));  // taller than frame 0
  const Result r = RunTool({"-v", folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitRunFailed);
  EXPECT_EQ(r.err, "tavrin-cli: Scan line index out of range\n");
  EXPECT_THAT(r.out, StartsWith("Frame:0 frame0.bmp VSync:0 "));
  EXPECT_THAT(r.out, testing::Not(HasSubstr("Created.")));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ini"}));
}

TEST_F(CliRun, AFrameThatCannotBeReadAtStartUpIsAStartUpError) {
  std::filesystem::resize_file(folder / "frame1.bmp", 10);
  const Result r = RunTool({folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_THAT(r.err, StartsWith("tavrin-cli: "));
  EXPECT_THAT(r.err, HasSubstr("frame1.bmp"));
}

}  // namespace
}  // namespace tavrin
