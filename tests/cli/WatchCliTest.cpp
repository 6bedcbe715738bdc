/*
 * Tests the size budget of a conversion and the watch mode, both on the same two-frame folder. The
 * budget test runs the tool in-process and compares the folder before and after a refusal. The
 * watch test needs a real process, since the mode runs until a signal ends it: WatchProcess starts
 * the tool, hands over its output line by line and collects its exit status. That part uses fork,
 * pipes and signals and is built only outside Windows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"
#include "raster/BmpWriter.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace tavrin {
namespace {

using test::Pattern;
using test::ReadFileText;
using test::Result;
using test::RunFolder;
using test::RunTool;
using testing::HasSubstr;

// Two frames of 256 x 4: frame 0 costs its compressed block, frame 1 (which
// differs from it in every pixel) 2 x 1024 bytes of stream, each 16 more for
// its table entry.
class TwoFrames : public testing::Test {
 protected:
  TwoFrames() {
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    folder.WriteFrame("frame1.bmp", Pattern(256, 4, 128));
    folder.WriteSettings();
  }
  RunFolder folder;
};

TEST_F(TwoFrames, AConversionOverTheBudgetExitsWith4NamingTheCostliestFramesAndKeepsThePreviousFiles) {
  // These texts stand in for an earlier conversion, so any write during the refused run would
  // show.
  folder.WriteText("splash.ani", "previous");
  folder.WriteText("splash.log", "previous log");
  const Result over = RunTool({"--max-size", "1000", folder.SettingsPath()});
  EXPECT_EQ(over.status, kExitOverBudget);
  EXPECT_THAT(over.err, testing::StartsWith("tavrin-cli: splash.ani would be "));
  // Frame 1 costs 2 x 1024 + 16 = 2064 bytes, which alone is over the budget of 1000, and it is
  // listed first as the costlier one.
  EXPECT_THAT(over.err, HasSubstr(" over the budget of 1000 bytes. The costliest frames:\n  frame 1 frame1.bmp: 2064 "
                                  "bytes\n  frame 0 frame0.bmp: "));
  EXPECT_EQ(over.out, "");
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous");
  EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log");
  // The full listing also shows that no temporary file stayed behind.
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ani", "splash.ini", "splash.log"}));

  const Result within = RunTool({"-q", "--max-size=100000", folder.SettingsPath()});
  EXPECT_EQ(within.status, kExitOk) << within.err;
  // The size just written serves as the limit: a budget equal to it passes, and one byte less is
  // refused.
  const auto size = std::filesystem::file_size(folder / "splash.ani");
  EXPECT_EQ(RunTool({"-q", "--max-size", std::to_string(size), folder.SettingsPath()}).status, kExitOk);
  EXPECT_EQ(RunTool({"-q", "--max-size", std::to_string(size - 1), folder.SettingsPath()}).status, kExitOverBudget);
}

#ifndef _WIN32

// tavrin-cli --watch as a process: its output read line by line, ended by a signal.
class WatchProcess {
 public:
  explicit WatchProcess(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // The child sends both of its output streams into the one pipe, so lines and errors arrive in
    // the order written. The _exit is reached only if execv fails, and it skips the exit handlers
    // copied from the test program.
    if (pid_ == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::dup2(pipeFds[1], STDERR_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      // The pointers lead into args, which must outlive the execv call; the casts are there
      // because execv takes non-const pointers.
      std::vector<char*> argv{const_cast<char*>(TAVRIN_CLI)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      // execv finds the end of the arguments by this null.
      argv.push_back(nullptr);
      ::execv(TAVRIN_CLI, argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent has closed its own write end by now; with it open, reading would never reach the
    // end of the output after the child exits.
    output_ = ::fdopen(pipeFds[0], "r");
  }
  ~WatchProcess() {
    // Covers a test that leaves before calling End, so that no watching process outlives it.
    if (pid_ > 0) End(SIGKILL);
    if (output_ != nullptr) std::fclose(output_);
  }

  // The next line it prints (blocking; the test's time limit guards it).
  std::string NextLine() {
    char line[4096];
    // fgets keeps the newline, which is why the expected patterns end in one. At the end of output
    // a readable text is returned, so a failed match shows that the process has gone.
    if (std::fgets(line, sizeof line, output_) == nullptr) return "(end of output)";
    return line;
  }

  // Sends the signal; returns the exit status.
  int End(int signalNumber) {
    ::kill(pid_, signalNumber);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once waited for, the number may belong to another process, so the destructor must not signal
    // it again.
    pid_ = -1;
    // A process killed by the signal itself gives -1; only one that exits on its own gives a
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
};

TEST_F(TwoFrames, WatchPrintsALinePerPassAndCtrlCEndsItWithNothingLeftBehind) {
  WatchProcess watch({"--watch", "-j", "1", folder.SettingsPath()});
  EXPECT_THAT(watch.NextLine(), testing::MatchesRegex("pass 1: 2 frames \\(2 encoded\\), [0-9]+ bytes, [0-9.]+ s\n"));
  // The frame is written under another name and renamed into place, so the watcher cannot meet a
  // half-written frame1.bmp.
  SaveBmp24(Pattern(256, 4, 64), folder / "new.part");
  std::filesystem::rename(folder / "new.part", folder / "frame1.bmp");
  // Frame 0 did not change, so only one of the two frames is encoded again.
  EXPECT_THAT(watch.NextLine(), testing::MatchesRegex("pass 2: 2 frames \\(1 encoded\\), [0-9]+ bytes, [0-9.]+ s\n"));
  // Two bytes are too few for a bitmap's headers, so this pass must fail, and the watch must go on
  // after it.
  folder.WriteText("frame1.part", "BM");
  std::filesystem::rename(folder / "frame1.part", folder / "frame1.bmp");
  EXPECT_THAT(watch.NextLine(), testing::StartsWith("pass 3 failed ("));
  EXPECT_THAT(watch.NextLine(), HasSubstr("frame1.bmp"));
  // splash.ani written by another program: nothing kept from it is used.
  std::ofstream(folder / "splash.ani", std::ios::binary | std::ios::app) << "appended";
  SaveBmp24(Pattern(256, 4, 65), folder / "new.part");
  std::filesystem::rename(folder / "new.part", folder / "frame1.bmp");
  // Only frame 1 changed, yet both are encoded, because the outside change to splash.ani rules out
  // reusing frame 0.
  EXPECT_THAT(watch.NextLine(),
              testing::MatchesRegex("pass 4: 2 frames \\(2 encoded: splash.ani or its log was changed "
                                    "by another program\\), [0-9]+ bytes, [0-9.]+ s\n"));
  // The tool handles Ctrl+C and exits by itself with 128 + 2 = 130, the usual shell convention.
  EXPECT_EQ(watch.End(SIGINT), 128 + SIGINT);
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ani", "splash.ini", "splash.log"}));
}

#endif

}  // namespace
}  // namespace tavrin
