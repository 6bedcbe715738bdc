// tavrin-cli as a whole: the first argument chooses the command, each command
// answers --help with its exit statuses, and the commands fail alike, with the
// status the error calls for and nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavrin {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using test::Result;
using test::RunTool;

TEST(Cli, BadFilesExitWithTheirStatusAndWriteNothing) {
  test::RunFolder folder;
  folder.WriteText("short.ani", std::string("\x01\0\0\0\x02\0", 6));
  const std::string missing = (folder / "missing.ani").string();
  const std::string shortFile = (folder / "short.ani").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"info", shortFile},
       kExitMalformed,
       "tavrin-cli: " + shortFile + ": the file is 6 bytes, shorter than its 8-byte header\n"},
      {{"info", "--json", missing},
       kExitCannotRead,
       "tavrin-cli: Cannot open file \"" + missing + "\". No such file or directory\n"},
      {{"extract", shortFile, (folder / "out").string()},
       kExitMalformed,
       "tavrin-cli: " + shortFile + ": the file is 6 bytes, shorter than its 8-byte header\n"},
      {{"info"},
       kExitUsage,
       "tavrin-cli: missing FILE (the path of a splash.ani)\nTry 'tavrin-cli info --help' for more information.\n"},
      {{"extract", shortFile},
       kExitUsage,
       "tavrin-cli: missing OUTDIR (the folder to write to)\nTry 'tavrin-cli extract --help' for more "
       "information.\n"},
      {{"extract", "--last-ticks", "0", shortFile, "out"},
       kExitUsage,
       "tavrin-cli: --last-ticks needs a whole number of ticks from 1 to 216000, not '0'\nTry 'tavrin-cli extract "
       "--help' for more information.\n"},
      {{"list", "--json", "x.ini"},
       kExitUsage,
       "tavrin-cli: unknown option '--json'\nTry 'tavrin-cli list --help' for more information.\n"},
      {{"report", shortFile, (folder / "out").string()},
       kExitMalformed,
       "tavrin-cli: " + shortFile + ": the file is 6 bytes, shorter than its 8-byte header\n"},
      {{"report", missing, (folder / "out").string()},
       kExitCannotRead,
       "tavrin-cli: Cannot open file \"" + missing + "\". No such file or directory\n"},
      {{"report", shortFile},
       kExitUsage,
       "tavrin-cli: missing OUT.html (the page to write)\nTry 'tavrin-cli report --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

#ifndef _WIN32
// A FIFO is not waited on: info, extract and report refuse it at once, as a
// conversion refuses one as a frame.
TEST(Cli, AFifoIsRefusedAtOnceAsAFileThatCannotBeRead) {
  test::RunFolder folder;
  const std::string fifo = (folder / "x.ani").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", fifo}, std::vector<std::string>{"extract", fifo, (folder / "out").string()},
        std::vector<std::string>{"report", fifo, (folder / "out").string()}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunTool(args);
    EXPECT_EQ(r.status, kExitCannotRead);
    EXPECT_EQ(r.err, "tavrin-cli: " + fifo + ": not a regular file\n");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}
#endif

TEST(Cli, HelpListsTheExitStatuses) {
  const Result info = RunTool({"info", "--help"});
  EXPECT_EQ(info.status, kExitOk);
  EXPECT_THAT(info.out, StartsWith("Usage: tavrin-cli info [--cost [--exact EXACT]] [--json] FILE\n"));
  EXPECT_THAT(info.out, HasSubstr("65  the file is malformed"));
  EXPECT_THAT(info.out, HasSubstr("66  the file cannot be read"));
  EXPECT_THAT(RunTool({"extract", "-h"}).out, HasSubstr("73  an output file or the folder cannot be written"));
  EXPECT_THAT(RunTool({"report", "-h"}).out, HasSubstr("73  the page cannot be written"));
  EXPECT_THAT(RunTool({"--help"}).out, HasSubstr("tavrin-cli info|extract|report|list"));
}

// The commands' table is the one list of them: the usage line is made from
// it, and the README and both manual pages (made from the help) have a section
// for each command and for no other, in its order.
TEST(Cli, TheReadmeAndTheManualPagesHaveASectionForEachCommand) {
  std::vector<std::string> commands;
  std::istringstream names(CommandNames());
  for (std::string name; std::getline(names, name, '|');) commands.push_back(name);
  EXPECT_THAT(commands, testing::Contains("report"));
  // Headings that are one command's name: "### info".
  const auto sections = [](const std::filesystem::path& file, const std::regex& heading) {
    std::istringstream text(test::ReadFileText(file));
    std::vector<std::string> found;
    std::smatch match;
    for (std::string line; std::getline(text, line);) {
      if (std::regex_match(line, match, heading)) found.push_back(match[1]);
    }
    return found;
  };
  EXPECT_EQ(sections(std::filesystem::path(TAVRIN_SOURCE_DIR) / "README.md", std::regex("### ([a-z]+)")), commands);
#ifdef TAVRIN_MAN_DIR
  const std::filesystem::path man(TAVRIN_MAN_DIR);
  for (const std::filesystem::path& page : {man / "tavrin-cli.1", man / "ja/tavrin-cli.1"}) {
    EXPECT_EQ(sections(page, std::regex("\\.SS tavrin-cli ([a-z]+)")), commands) << page;
  }
#endif
}

#ifdef TAVRIN_MAN_DIR
// roff puts a space between two lines of text: in the Japanese pages none may
// end in Japanese punctuation with text on the next line ("1 つ。 1 なら").
TEST(Cli, TheJapaneseManualPagesPutNoSpaceAfterPunctuation) {
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TAVRIN_MAN_DIR) / "ja")) {
    std::istringstream page(test::ReadFileText(entry.path()));
    const auto isText = [](const std::string& line) { return !line.empty() && line[0] != '.' && line[0] != '\''; };
    std::string previous;
    for (std::string line; std::getline(page, line); previous = line) {
      if (!isText(previous) || !isText(line)) continue;
      EXPECT_FALSE(previous.ends_with("。") || previous.ends_with("、")) << entry.path() << ": " << previous;
    }
  }
}
#endif

TEST(Cli, ACommandNameIsACommandOnlyAsTheFirstArgument) {
  test::RunFolder folder;
  folder.WriteFrame("frame0.bmp", test::Pattern(256, 4));
  folder.WriteSettings();
  // After "--", "info" is a settings file name like any other.
  const Result r = RunTool({"--", "info"});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.err, "tavrin-cli: settings file not found: info\n");
}

}  // namespace
}  // namespace tavrin
