/*
 * Runs the conversion itself, the tool called without a command name, and checks its exit status,
 * its messages and the files it leaves. Most tests write frames and settings into a RunFolder,
 * call RunTool and compare the folder's entries afterwards, since a run that fails must leave
 * earlier output as it was. TwoFrames and Clip supply ready input for still pictures and for
 * video, and StartUpErrors makes messages comparable by replacing the paths in them. Watch mode
 * does not end by itself, so WatchProcess starts the real program, reads its lines through a pipe
 * and stops it with a signal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"
#include "common/Text.h"
#include "common/Version.h"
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
using test::RunFolder;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::StartsWith;

using test::Result;
using test::RunTool;

// Two frames of 256 x 4 and their settings: frame 0 costs its compressed
// block, frame 1 (which differs from it in every pixel) 2 x 1024 bytes of
// stream, each 16 more for its table entry.
// The PSNR the cost line gives, as it gives it.
std::string PsnrShown(const std::string& out) {
  // The test that uses this copies the number from the output into its expectation, so it checks
  // the words around the PSNR and not its value.
  const std::size_t at = out.find("Worst frame: 1, ");
  if (at == std::string::npos) return "?";
  // The label is 16 characters long, so the copy starts at the number and runs to the next space:
  // "Worst frame: 1, 34.5 dB" gives "34.5".
  const std::size_t from = at + 16;
  return out.substr(from, out.find(' ', from) - from);
}

// The input most tests here start from. A frame has 256 x 4 = 1024 pixels, so frame 1 costs 2 x
// 1024 + 16 = 2064 bytes, a number the budget test expects literally. Changing the patterns or the
// size changes that number too.
class TwoFrames : public testing::Test {
 protected:
  TwoFrames() {
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    folder.WriteFrame("frame1.bmp", Pattern(256, 4, 128));
    folder.WriteSettings();
  }
  RunFolder folder;
};

TEST(ConvertCommand, HelpAndVersionGoToStandardOutput) {
  const Result help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: tavrin-cli [options] SETTINGS\n"));
  EXPECT_THAT(help.out, HasSubstr("64  the command line is wrong"));
  EXPECT_THAT(help.out, HasSubstr("3   the log could not replace the previous one, nor could the previous splash.ani"));
  EXPECT_THAT(help.out, HasSubstr("128+N  stopped by signal N"));
  EXPECT_THAT(help.out, HasSubstr("4   splash.ani would be larger than --max-size"));
  EXPECT_THAT(help.out, HasSubstr("  --watch "));
  EXPECT_THAT(help.out, HasSubstr("  --resize       scale every frame to 256 pixels wide"));
  EXPECT_EQ(help.err, "");
  // The short option must print the very same text as the long one.
  EXPECT_EQ(RunTool({"-h"}).out, help.out);
  const Result version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith(std::string("tavrin-cli (Tavrin FixVersion) ") + kTavrinVersion + "\nzlib " +
                                      zlibVersion() + "\nlibspng "));
  // The versions of the linked libraries vary between builds, so just the form is checked: a line
  // that starts with the name, followed by three numbers.
  for (const char* library : {"libspng", "libwebp", "libavformat", "libavcodec", "libswscale", "libavutil"}) {
    EXPECT_THAT(version.out, ContainsRegex(std::string("\n") + library + " [0-9]+\\.[0-9]+\\.[0-9]+\n")) << library;
  }
}

// The settings file --help shows is one that works, with the effect it describes.
TEST_F(TwoFrames, TheSettingsFileShownByHelpConvertsAsDescribed) {
  const std::string help = RunTool({"--help"}).out;
  const std::size_t start = help.find("  [ConvertSetting]\n");
  ASSERT_NE(start, std::string::npos) << help;
  std::string settings;
  // Copies the indented example line by line. It starts 2 characters in to drop the indent, and
  // the length newline - at - 1 takes in the newline: for "  SourceFPS=30\n" at 0 the newline is
  // at 14, so 13 characters are copied. The first line without the indent ends the loop.
  for (std::size_t at = start; help.compare(at, 2, "  ") == 0; at = help.find('\n', at) + 1) {
    settings += help.substr(at + 2, help.find('\n', at) - at - 1);
  }
  EXPECT_EQ(settings,
            "[ConvertSetting]\nSourceFileMask=frame*.bmp\nSourceFPS=30\nWaitForTerminate=1\nAlreadyAllDraw=0\n");
  // A key has to stand at the beginning of a line, so the indented example itself does not count
  // as its explanation.
  for (const char* key : {"SourceFileMask:", "SourceFPS:", "WaitForTerminate:", "AlreadyAllDraw:"}) {
    EXPECT_THAT(help, HasSubstr(std::string("\n") + key)) << "no line explaining " << key;
  }
  folder.WriteText("splash.ini", settings);
  ASSERT_EQ(RunTool({folder.SettingsPath()}).status, kExitOk);
  // The file begins with its flags, lowest byte first. WaitForTerminate=1 sets bit 0, and
  // AlreadyAllDraw=0 must leave the other bits clear. The length 4 keeps the zero bytes in the
  // expected string.
  EXPECT_EQ(test::ReadFileText(folder / "splash.ani").substr(0, 4), std::string("\x01\0\0\0", 4));  // bit 0 only
}

// No settings file is created here, yet the status is kExitUsage and not the one for a missing
// file, so the command line is judged before the settings are looked for.
TEST(ConvertCommand, UsageErrorsExitWith64) {
  struct Case {
    std::vector<std::string> args;
    const char* firstLine;
  };
  // Values are tried both as a separate argument and after '='. An argument after the option is
  // taken as its value even when it starts with a dash, as in "-j -1". An option missing its value
  // is reported although the settings path before it is fine.
  const Case cases[] = {
      {{}, "tavrin-cli: missing SETTINGS (the path of splash.ini)\n"},
      {{"-x", "splash.ini"}, "tavrin-cli: unknown option '-x'\n"},
      {{"a.ini", "b.ini"}, "tavrin-cli: too many arguments: 'b.ini'\n"},
      {{"a.ini", "-j"}, "tavrin-cli: option '-j' needs a number of threads\n"},
      {{"--jobs", "0", "a.ini"}, "tavrin-cli: invalid number of threads '0' (1 to 1024)\n"},
      {{"--jobs=two", "a.ini"}, "tavrin-cli: invalid number of threads 'two' (1 to 1024)\n"},
      {{"-j", "-1", "a.ini"}, "tavrin-cli: invalid number of threads '-1' (1 to 1024)\n"},
      {{"a.ini", "--encoding"}, "tavrin-cli: option '--encoding' needs an encoding name (such as CP932)\n"},
      {{"--encoding", "NO-SUCH", "a.ini"}, "tavrin-cli: unknown encoding 'NO-SUCH'\n"},
      {{"--encoding=", "a.ini"}, "tavrin-cli: unknown encoding ''\n"},
      {{"--max-size", "0", "a.ini"}, "tavrin-cli: invalid number of bytes '0' (1 or more)\n"},
      {{"--max-size=1k", "a.ini"}, "tavrin-cli: invalid number of bytes '1k' (1 or more)\n"},
      {{"a.ini", "--max-size"}, "tavrin-cli: option '--max-size' needs a number of bytes\n"},
      {{"--tolerance", "32", "a.ini"}, "tavrin-cli: invalid tolerance '32' (0 to 31)\n"},
      {{"--tolerance=1.5", "a.ini"}, "tavrin-cli: invalid tolerance '1.5' (0 to 31)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err, std::string(c.firstLine) + "Try 'tavrin-cli --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ConvertCommand, AMissingSettingsFileIsNamed) {
  RunFolder folder;
  const std::string path = (folder / "nope.ini").string();
  const Result r = RunTool({path});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.err, "tavrin-cli: settings file not found: " + path + "\n");
  // A run that finds no settings must not leave a log or any other file behind.
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(ConvertCommand, StartUpProblemsAreListedOnePerLine) {
  RunFolder folder;
  // At 300 x 200 this frame breaks both the width and the height rule, and std::nullopt leaves
  // SourceFPS out, so one run has three problems to report.
  folder.WriteFrame("frame0.bmp", Pattern(300, 200));
  folder.WriteSettings("frame*.bmp", std::nullopt);
  const Result r = RunTool({folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitStartupProblems);
  // All problems come first, one to a line, and the hints follow in the same order. One hint
  // covers both size problems of the frame.
  EXPECT_EQ(r.err,
            "frame0.bmp Width is not 256pixels.\nframe0.bmp Height is over 192pixels.\nSourceFPS is zero.\n"
            "hint: frame0.bmp is 300 x 200 pixels, and the screen takes frames 256 pixels wide and 1 to 192 high: "
            "write Resize=1 in [ConvertSetting] of " +
                folder.SettingsPath() +
                " to have the frames scaled to 256 pixels wide\n"
                "hint: SourceFPS is missing from [ConvertSetting] in " +
                folder.SettingsPath() + "\n");
  EXPECT_EQ(r.out, "");
  // The folder holds just what the test put there: a run stopped at start-up writes neither
  // animation nor log.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "splash.ini"}));
}

TEST_F(TwoFrames, SuccessPrintsTheCompletionMessageOnly) {
  const Result r = RunTool({folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, folder.BaseDir() + "splash.ani\nCreated.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::filesystem::exists(folder / "splash.ani"));
  EXPECT_TRUE(std::filesystem::exists(folder / "splash.log"));
}

TEST_F(TwoFrames, QuietAndVerboseDecideWhatGoesToStandardOutput) {
  // The second argument makes the run behave as on a terminal, where progress would normally be
  // shown; -q has to suppress that too.
  const Result quiet = RunTool({"-q", folder.SettingsPath()}, true);
  EXPECT_EQ(quiet.status, kExitOk);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");

  // The "--" ends the options, and the path after it is still taken as the settings file.
  const Result verbose = RunTool({"--verbose", "--", folder.SettingsPath()});
  EXPECT_EQ(verbose.status, kExitOk);
  const std::string log = test::ReadFileText(folder / "splash.log");
  // Frame 1 is stored as a stream and not as a compressed block, which the log shows as
  // CompressedSize:0.
  ASSERT_THAT(log, HasSubstr("\r\nFrame:1 frame1.bmp VSync:2 CompressedSize:0byte DecompressedSize:"));
  std::string logLines = log;
  // The log has CRLF line ends while standard output has plain newlines, so the '\r' characters
  // are removed before the two are compared.
  std::erase(logLines, '\r');
  EXPECT_EQ(verbose.out, logLines + folder.BaseDir() + "splash.ani\nCreated.\n");
}

// The files written with one thread are the reference for the others. Five threads are more than
// there are frames, which covers the case of threads left without work.
TEST_F(TwoFrames, EveryThreadCountWritesTheSameFiles) {
  std::string ani, log;
  for (const char* jobs : {"1", "2", "5"}) {
    SCOPED_TRACE(jobs);
    const Result r = RunTool({"-q", "--jobs", jobs, folder.SettingsPath()});
    EXPECT_EQ(r.status, kExitOk);
    // Empty just in the first round, when there is nothing to compare with yet.
    if (ani.empty()) {
      ani = test::ReadFileText(folder / "splash.ani");
      log = test::ReadFileText(folder / "splash.log");
    } else {
      // Written as EXPECT_TRUE so that a difference does not print the whole binary file.
      EXPECT_TRUE(test::ReadFileText(folder / "splash.ani") == ani);
      EXPECT_EQ(test::ReadFileText(folder / "splash.log"), log);
    }
  }
}

TEST_F(TwoFrames, ProgressIsShownOnlyOnATerminal) {
  const Result r = RunTool({folder.SettingsPath()}, true);
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.err, HasSubstr("\rFrame 1 of 2"));
  EXPECT_THAT(r.err, HasSubstr("\rFrame 2 of 2"));
  EXPECT_EQ(r.err.back(), '\r');  // the line is wiped before the message
  EXPECT_EQ(r.out, folder.BaseDir() + "splash.ani\nCreated.\n");
}

TEST_F(TwoFrames, AFailedRunExitsWith2AndNamesTheError) {
  // Five rows are within the allowed height, so the start-up checks pass and the run fails later,
  // while it converts. That is why the status is kExitRunFailed and not kExitStartupProblems.
  folder.WriteFrame("frame1.bmp", Pattern(256, 5));  // taller than frame 0
  const Result r = RunTool({"-v", folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitRunFailed);
  EXPECT_EQ(r.err, "tavrin-cli: " + (folder / "frame1.bmp").string() + ": Scan line index out of range\n");
  // Frame 0 was converted and its line printed before the failure, but the completion message must
  // be absent.
  EXPECT_THAT(r.out, StartsWith("Frame:0 frame0.bmp VSync:0 "));
  EXPECT_THAT(r.out, testing::Not(HasSubstr("Created.")));
  // Neither splash.ani nor splash.log may remain from the part that was done.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ini"}));
}

// A clip whose frames are at 0, 50, 150, 160 and 400 ms: ticks 0, 3, 9, 9
// and 24, so its frame 2 is left out.
class Clip : public testing::Test {
 protected:
  Clip() {
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "video/timing/vfr.mkv",
                               folder / "vfr.mkv");
    // There is no SourceFPS, so the frames are timed by the clip's own times. There is no Resize
    // either, which matters because the clip is just 32 pixels wide.
    folder.WriteText("splash.ini", "[ConvertSetting]\nSourceFileMask=vfr.mkv\n");
  }
  RunFolder folder;
};

// Goes from refusal, to --resize on the command line, to the same setting in the file, and follows
// the notice about the dropped frame through standard output, the log and list.
TEST_F(Clip, ResizeComesFromTheCommandLineOrTheSettingsAndDroppedFramesAreSaid) {
  const Result unscaled = RunTool({folder.SettingsPath()});
  EXPECT_EQ(unscaled.status, kExitStartupProblems);
  // No SourceFPS hint: the clip has times.
  EXPECT_EQ(unscaled.err,
            "vfr.mkv Width is not 256pixels. (32 x 24)\n"
            "hint: vfr.mkv is 32 x 24 pixels, and the screen takes frames 256 pixels wide and 1 to 192 "
            "high: write Resize=1 in [ConvertSetting] of " +
                folder.SettingsPath() + " to have the frames scaled to 256 pixels wide\n");

  const std::string dropped = "Dropped 1 frame: each fell on the same 1/60 s tick as the frame after it.\n";
  const std::string droppedHint =
      "hint: 1 frame was not stored: it fell on the same 1/60 s tick as the next one, and the screen shows one "
      "picture a tick. To store every frame, write SourceFPS=60 or less in [ConvertSetting] (the frames are then "
      "timed by their number, not by the clips' own times)\n";
  const Result resized = RunTool({"--resize", folder.SettingsPath()});
  EXPECT_EQ(resized.status, kExitOk);
  EXPECT_EQ(resized.out, dropped + droppedHint + folder.BaseDir() + "splash.ani\nCreated.\n");
  // With -q the notice about the dropped frame goes too.
  EXPECT_EQ(RunTool({"-q", "--resize", folder.SettingsPath()}).out, "");
  std::string log = test::ReadFileText(folder / "splash.log");
  std::erase(log, '\r');
  // Of the two frames on tick 9 the later is kept, so the clip's picture 3 is stored as frame 2.
  // Output frames are numbered without a gap, while the name keeps the clip's own numbering.
  EXPECT_THAT(log, HasSubstr("\nFrame:2 vfr.mkv:3 VSync:9 "));
  EXPECT_THAT(log, testing::EndsWith("\n" + dropped));  // the log keeps its exact lines alone

  // The key is written in lower case here and must work like Resize.
  folder.WriteText("splash.ini", "[ConvertSetting]\nSourceFileMask=vfr.mkv\nresize=1\n");
  const Result listed = RunTool({"list", folder.SettingsPath()});
  EXPECT_EQ(listed.status, kExitOk);
  // list gives the frames' own size, 32 x 24, even though the conversion will scale them.
  EXPECT_THAT(listed.out, HasSubstr("\n    2       9  32 x 24    vfr.mkv:3\n    3      24  32 x 24    vfr.mkv:4\n" +
                                    dropped + droppedHint));
  EXPECT_EQ(RunTool({folder.SettingsPath()}).status, kExitOk);
}

TEST_F(Clip, AFileWithoutVideoIsAStartUpProblemThatKeepsThePreviousOutput) {
  for (const char* name : {"audio-only.mka", "no-frames.avi"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "video/bad" / name, folder / name);
    // Resize=1 is set so that the frame size cannot be the problem reported.
    folder.WriteText("splash.ini", std::string("[ConvertSetting]\nSourceFileMask=") + name + "\nResize=1\n");
    folder.WriteText("splash.ani", "previous animation");
    const Result r = RunTool({folder.SettingsPath()});
    EXPECT_EQ(r.status, kExitStartupProblems);
    EXPECT_THAT(r.err, StartsWith((folder / name).string() + ": "));
    EXPECT_EQ(test::ReadFileText(folder / "splash.ani"), "previous animation");
    // Removes the file so that the next round starts with no other media file in the folder.
    std::filesystem::remove(folder / name);
  }
}

// What a frame file that is no bitmap holds is said where it is known: an
// empty file, JPEG or TIFF images (one line a kind, naming its first file),
// but not text. Resize=1 is offered for the frames it would scale (not for
// one too narrow to scale within the largest frame).
TEST_F(TwoFrames, EveryFrameThatCannotBeLoadedIsListedInListOrderWithWhatItHoldsWhenThatIsKnown) {
  // Cuts a good bitmap to 10 bytes: it still starts as a bitmap, so the message is about a
  // truncated header and not about an invalid image.
  std::filesystem::resize_file(folder / "frame1.bmp", 10);
  folder.WriteFrame("frame2.bmp", Pattern(300, 4));
  folder.WriteText("frame3.bmp", "not a picture");
  folder.WriteFrame("frame4.bmp", Pattern(256, 4));
  // The first bytes are enough to recognise the kind. This file and frame8.bmp both start like a
  // JPEG, and they share one hint that names the first and counts the other.
  folder.WriteText("frame5.bmp", "\xFF\xD8\xFF\xDB");
  folder.WriteText("frame6.bmp", "");
  // The length is given because the text contains zero bytes.
  folder.WriteText("frame7.bmp", std::string("II*\0\x08\0\0\0", 8));
  folder.WriteText("frame8.bmp", "\xFF\xD8\xFF\xE1 Exif");
  // Scaled to 256 pixels wide this frame would be 1025 x 256 = 262400 rows high, so Resize=1 could
  // not help and no such hint is given for it.
  folder.WriteFrame("frame9.bmp", Pattern(1, 1025));
  const Result r = RunTool({folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitStartupProblems);
  const std::string in = folder.BaseDir();
  // Frames 0 and 4 are good and do not appear. The problem lines follow the list order, and the
  // hints come after all of them, in the order of the first file each one names.
  EXPECT_EQ(r.err, in + "frame1.bmp: bitmap header is truncated\n" + "frame2.bmp Width is not 256pixels.\n" + in +
                       "frame3.bmp: Bitmap image is not valid\n" + in + "frame5.bmp: Bitmap image is not valid\n" + in +
                       "frame6.bmp: Bitmap image is not valid\n" + in + "frame7.bmp: Bitmap image is not valid\n" + in +
                       "frame8.bmp: Bitmap image is not valid\n" +
                       "frame9.bmp Width is not 256pixels.\nframe9.bmp Height is over 192pixels.\n" +
                       "hint: frame2.bmp is 300 x 4 pixels, and the screen takes frames 256 pixels wide and 1 to 192 "
                       "high: write Resize=1 in [ConvertSetting] of " +
                       folder.SettingsPath() + " to have the frames scaled to 256 pixels wide\n" + "hint: " + in +
                       "frame5.bmp and 1 more file hold JPEG images, which this program does not read: save the "
                       "frames as BMP or PNG\n" +
                       "hint: " + in + "frame6.bmp is empty (0 bytes), not an image: save the frame again\n" +
                       "hint: " + in +
                       "frame7.bmp holds a TIFF image, which this program does not read: save the frame as BMP or "
                       "PNG\n");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "frame2.bmp", "frame3.bmp",
                                                        "frame4.bmp", "frame5.bmp", "frame6.bmp", "frame7.bmp",
                                                        "frame8.bmp", "frame9.bmp", "splash.ini"}));
}

// Runs tavrin-cli on the settings file written to folder/settingsName and
// returns its standard error with the folder and the settings path written as
// {dir} and {settings}. Hints never change the exit status.
std::string StartUpErrors(const RunFolder& folder, const std::string& settingsName, const std::string& settings) {
  // The caller picks the name, so a picture can be handed over as the settings file. Each use must
  // end in a start-up problem, because the status is checked here.
  folder.WriteText(settingsName, settings);
  const std::string settingsPath = (folder / settingsName).string();
  const Result r = RunTool({settingsPath});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.out, "");
  std::string err = r.err;
  // The settings path is replaced first because it contains the folder: in the other order it
  // would turn into {dir}splash.ini and {settings} would never appear.
  for (const auto& [value, key] : {std::pair{settingsPath, "{settings}"}, std::pair{folder.BaseDir(), "{dir}"}}) {
    // Searches from the beginning after each replacement and stops when the path is gone. It ends
    // because the keys do not contain the paths they replace.
    for (std::size_t at; (at = err.find(value)) != std::string::npos;) err.replace(at, value.size(), key);
  }
  return err;
}

TEST(ConvertCommand, HintsSayWhatTheSettingsSayInsteadOfAFrameRate) {
  struct Case {
    const char* rateLine;
    const char* hint;  // empty: none
  };
  const std::string advice = " (write the frames per second as a whole number, e.g. SourceFPS=30)\n";
  // All these lines count as a rate of zero, so the problem line is the same and the hint alone
  // tells them apart. A literal 0 gets no hint, as the message already says what is wrong.
  const Case cases[] = {
      {"", "hint: SourceFPS is missing from [ConvertSetting] in {settings}\n"},
      {"SourceFPS=", "hint: SourceFPS has no value in [ConvertSetting] of {settings}\n"},
      {"SourceFPS=abc", "hint: SourceFPS=abc is not a whole number"},
      {"SourceFPS=30 fps", "hint: SourceFPS=30 fps is not a whole number"},
      {"SourceFPS=30.5", "hint: SourceFPS=30.5 is not a whole number"},
      {"SourceFPS=0x", "hint: SourceFPS=0x is not a whole number"},
      {"SourceFPS=99999999999", "hint: SourceFPS=99999999999 is out of range"},
      {"SourceFPS=0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateLine);
    RunFolder folder;
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    std::string hint = c.hint;
    // Hints that end in a newline are complete; the others get the shared advice appended. The
    // check for empty comes first because back() must not be called on an empty string.
    if (!hint.empty() && hint.back() != '\n') hint += advice;
    EXPECT_EQ(
        StartUpErrors(folder, "splash.ini", "[ConvertSetting]\nSourceFileMask=frame*.bmp\n" + std::string(c.rateLine)),
        "SourceFPS is zero.\n" + hint);
  }
}

TEST(ConvertCommand, HintsSayWhereTheFramesWereSought) {
  struct Case {
    const char* maskLine;
    std::vector<std::string> files;
    const char* hint;
  };
  // The settings file itself is in the folder but is not counted: with two pictures the hint says
  // 2 other files, and with none it says no other file. For sub/ the missing folder is named, not
  // the mask that failed to match.
  const Case cases[] = {
      {"SourceFileMask=frame*.bmp",
       {"pic000.png", "pic001.png"},
       "hint: no file in {dir} matches \"frame*.bmp\" (the folder holds 2 other files, e.g. pic000.png)\n"},
      {"SourceFileMask=frame*.bmp",
       {},
       "hint: no file in {dir} matches \"frame*.bmp\" (the folder holds no other file)\n"},
      {"SourceFileMask=sub/f*.bmp", {}, "hint: the folder {dir}sub/ does not exist (searched for \"f*.bmp\")\n"},
      {"", {}, "hint: SourceFileMask is missing from [ConvertSetting] in {settings}\n"},
      {"SourceFileMask=", {}, "hint: SourceFileMask has no value in [ConvertSetting] of {settings}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maskLine);
    RunFolder folder;
    // The content does not matter, since none of these names match the mask and the files are not
    // read as frames.
    for (const std::string& name : c.files) folder.WriteText(name, "x");
    EXPECT_EQ(StartUpErrors(folder, "splash.ini", "[ConvertSetting]\nSourceFPS=30\n" + std::string(c.maskLine)),
              "Image file not found.\n" + std::string(c.hint));
  }
}

// A settings file that gives no setting at all gets one hint for both lines.
TEST(ConvertCommand, HintsSayWhenTheSettingsFileIsNotOne) {
  struct Case {
    const char* settingsName;
    std::string content;
    const char* hint;
  };
  // A real picture from the test data, as when somebody passes a frame in place of splash.ini.
  const std::string png = test::ReadFileText(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "png/good/rgb-8.png");
  const std::string notText = " not the text of a settings file (give the path of splash.ini)\n";
  const Case cases[] = {
      {"splash.ini", "[Convert]\nSourceFileMask=frame*.bmp\nSourceFPS=30",
       "hint: {settings} has no section [ConvertSetting], so no setting was read\n"},
      {"frame0.png", png, "hint: {settings} holds a PNG image,"},
      {"frame0.bmp", std::string("BM\x36\0\0\0", 6) + std::string(48, '\0'), "hint: {settings} holds a BMP image,"},
      {"splash.ini", std::string("\x01\x02\0\x03", 4), "hint: {settings} holds binary data,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    RunFolder folder;
    std::string hint = c.hint;
    // Hints that end in a comma share the same ending, which is added here.
    if (hint.back() == ',') hint += notText;
    EXPECT_EQ(StartUpErrors(folder, c.settingsName, c.content), "Image file not found.\nSourceFPS is zero.\n" + hint);
  }
}

#ifdef __linux__
// Root reads any file whatever its mode, so the unreadable settings file is one
// that every reader fails on.
TEST(ConvertCommand, ASettingsFileThatCannotBeReadIsExplainedWithTheSystemsReason) {
  // Opening this file works, but reading it from the start fails, because nothing is mapped at
  // address 0 of the process. That gives a read error for any user.
  const Result r = RunTool({"/proc/self/mem"});
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.err,
            "Image file not found.\nSourceFPS is zero.\n"
            "hint: no setting was read: Cannot read file \"/proc/self/mem\". Input/output error\n");
}
#endif

// A settings file saved on Japanese Windows (code page 932, no byte order
// mark): read as bytes it finds nothing, and the hint names the option that
// reads it.
TEST(ConvertCommand, ACodePageSettingsFileIsReadWithEncodingAndHintedWithout) {
  RunFolder folder;
  folder.WriteFrame("アニメ0000.bmp", Pattern(256, 4));
  folder.WriteFrame("アニメ0001.bmp", Pattern(256, 4, 128));
  // SourceFileMask=アニメ*.bmp in code page 932
  folder.WriteText("splash.ini",
                   "[ConvertSetting]\r\nSourceFileMask=\x83\x41\x83\x6A\x83\x81*.bmp\r\nSourceFPS=30\r\n");
  const std::string settings = folder.SettingsPath();

  const Result plain = RunTool({settings});
  EXPECT_EQ(plain.status, kExitStartupProblems);
  // First the hint that fixes it, then where the frames were sought.
  EXPECT_THAT(plain.err, StartsWith("Image file not found.\nhint: " + settings +
                                    " is not UTF-8 text; if it was saved on Japanese Windows, add --encoding CP932\n"));

  // Covers both ways to write the option and shows that the case of the encoding's name does not
  // matter.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-v", "--encoding", "CP932", settings},
                                               std::vector<std::string>{"-v", "--encoding=cp932", settings}}) {
    SCOPED_TRACE(args[1]);
    const Result r = RunTool(args);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Frame:1 アニメ0001.bmp VSync:2 "));
  }
}

// A byte the chosen code page does not define (0x81 in code page 1252) reads
// as one replacement character, and the text after it is read on: the mask
// that begins with it finds the frames named so, and the frame rate follows.
TEST(ConvertCommand, AByteTheChosenCodePageDoesNotDefineIsOneReplacementCharacter) {
  RunFolder folder;
  // The names hold the replacement character and then é. The mask matches if 0x81 becomes exactly
  // one character and the 0xE9 after it is still decoded, so swallowing the next byte would lose
  // the frames.
  folder.WriteFrame("\uFFFD\u00E90.bmp", Pattern(256, 4));
  folder.WriteFrame("\uFFFD\u00E91.bmp", Pattern(256, 4, 128));
  folder.WriteText("splash.ini", "[ConvertSetting]\r\nSourceFileMask=\x81\xE9*.bmp\r\nSourceFPS=30\r\n");
  const Result r = RunTool({"-v", "--encoding", "CP1252", folder.SettingsPath()});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Frame:1 \uFFFD\u00E91.bmp VSync:2 "));
}

TEST_F(TwoFrames, AConversionOverTheBudgetExitsWith4NamingTheCostliestFramesAndKeepsThePreviousFiles) {
  // Earlier output is put in place to show that a refused conversion does not touch it.
  folder.WriteText("splash.ani", "previous");
  folder.WriteText("splash.log", "previous log");
  const Result over = RunTool({"--max-size", "1000", folder.SettingsPath()});
  EXPECT_EQ(over.status, kExitOverBudget);
  EXPECT_THAT(over.err, testing::StartsWith("tavrin-cli: splash.ani would be "));
  // The costliest frame comes first. 2064 is 1024 pixels x 2 bytes + 16 for the table entry, which
  // alone is over the budget of 1000.
  EXPECT_THAT(over.err, HasSubstr(" over the budget of 1000 bytes. The costliest frames:\n  frame 1 frame1.bmp: 2064 "
                                  "bytes\n  frame 0 frame0.bmp: "));
  EXPECT_EQ(over.out, "");
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous");
  EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log");
  // No temporary file may stay behind after the refusal.
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ani", "splash.ini", "splash.log"}));

  const Result within = RunTool({"-q", "--max-size=100000", folder.SettingsPath()});
  EXPECT_EQ(within.status, kExitOk) << within.err;
  const auto size = std::filesystem::file_size(folder / "splash.ani");
  // The limit is inclusive: a file of exactly the given size passes, and one byte less is refused.
  // This relies on the conversion giving the same size each time.
  EXPECT_EQ(RunTool({"-q", "--max-size", std::to_string(size), folder.SettingsPath()}).status, kExitOk);
  EXPECT_EQ(RunTool({"-q", "--max-size", std::to_string(size - 1), folder.SettingsPath()}).status, kExitOverBudget);
}

// --tolerance prints its cost after "Created."; --fit needs a size, chooses
// the least tolerance within it and says so, and fails with status 4,
// replacing nothing, when even 31 is over.
TEST_F(TwoFrames, ToleranceAndFitTellWhatTheyCost) {
  // The exact conversion comes first because its size is what the savings below are measured
  // against.
  ASSERT_EQ(RunTool({"-q", folder.SettingsPath()}).status, kExitOk);
  const auto exact = std::filesystem::file_size(folder / "splash.ani");
  const Result tolerant = RunTool({"--tolerance", "31", folder.SettingsPath()});
  EXPECT_EQ(tolerant.status, kExitOk) << tolerant.err;
  const auto size = std::filesystem::file_size(folder / "splash.ani");
  // The percentage is rounded to a whole number: 1500 bytes against 2000 would print as 75 %. The
  // completion message keeps its usual place, with the cost after it.
  EXPECT_EQ(tolerant.out, folder.BaseDir() + "splash.ani\nCreated.\nTolerance 31: " + std::to_string(size) +
                              " bytes, " + Format("%.0f", 100.0 * size / exact) + " % of the exact " +
                              std::to_string(exact) + " bytes (" + std::to_string(exact - size) +
                              " bytes saved).\nWorst frame: 1, " + PsnrShown(tolerant.out) +
                              " dB PSNR against the exact "
                              "conversion.\n");

  const Result noSize = RunTool({"--fit", folder.SettingsPath()});
  EXPECT_EQ(noSize.status, kExitStartupProblems);
  EXPECT_EQ(noSize.err, "Fit needs MaxSize, the size to fit within.\n");

  // One byte less than the exact size is the mildest budget that the exact conversion cannot meet,
  // so some tolerance has to be chosen.
  const Result fit = RunTool({"-v", "--max-size", std::to_string(exact - 1), "--fit", folder.SettingsPath()});
  EXPECT_EQ(fit.status, kExitOk) << fit.err;
  // The frames once exact, then again with the tolerance chosen; the log has the second pass only.
  EXPECT_THAT(fit.out, testing::ContainsRegex("\nThe file would not fit: the frames again with tolerance [0-9]+\\.\n"
                                              "Frame:0 "));
  const std::string log = ReadFileText(folder / "splash.log");
  EXPECT_EQ(log.find("would not fit"), std::string::npos);
  // The first and the last occurrence are the same, so frame 1 is in the log once although its
  // line was printed in both passes.
  EXPECT_EQ(log.find("Frame:1 "), log.rfind("Frame:1 "));
  EXPECT_THAT(fit.out, HasSubstr("Created.\nFit within " + std::to_string(exact - 1) + " bytes: tolerance "));
  EXPECT_LT(std::filesystem::file_size(folder / "splash.ani"), exact);

  // Taken after the successful fit, so the comparison below shows that the failed one left that
  // file alone.
  const std::string before = ReadFileText(folder / "splash.ani");
  const Result over = RunTool({"--max-size", "100", "--fit", folder.SettingsPath()});
  EXPECT_EQ(over.status, kExitOverBudget);
  EXPECT_THAT(over.err, StartsWith("tavrin-cli: splash.ani would be "));
  EXPECT_THAT(over.err, HasSubstr(" bytes even with tolerance 31, over the budget of 100 bytes; nothing was written."));
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), before);
}

#ifndef _WIN32

// tavrin-cli --watch as a process: its output read line by line, ended by a signal.
class WatchProcess {
 public:
  // Standard output and standard error of the child go into the same pipe, so NextLine returns
  // both in the order they were written. The parent closes its own writing end, because otherwise
  // the end of the output would never be seen.
  explicit WatchProcess(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::dup2(pipeFds[1], STDERR_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      // execv takes pointers to non-const characters, hence the casts. The strings belong to args,
      // which stays alive in the child until its program is replaced.
      std::vector<char*> argv{const_cast<char*>(TAVRIN_CLI)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(TAVRIN_CLI, argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Wraps the reading end in a stream so that lines can be read with fgets; fclose in the
    // destructor then closes the descriptor too.
    output_ = ::fdopen(pipeFds[0], "r");
  }
  ~WatchProcess() {
    // Ends the program if the test stopped before calling End, so a failed assertion leaves no
    // process running. The check matters, since kill with -1 would signal every process the user
    // may reach.
    if (pid_ > 0) End(SIGKILL);
    if (output_ != nullptr) std::fclose(output_);
  }

  // The next line it prints (blocking; the test's time limit guards it).
  std::string NextLine() {
    // A line longer than 4095 characters would come back in pieces. At the end of the output a
    // fixed text is returned, which makes the caller's match fail with a readable message.
    char line[4096];
    if (std::fgets(line, sizeof line, output_) == nullptr) return "(end of output)";
    return line;
  }

  // Sends the signal; returns the exit status.
  int End(int signalNumber) {
    ::kill(pid_, signalNumber);
    // Waiting also collects the ended child, so no zombie is left.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the process as gone for the destructor. End must not be called again after this, since
    // there is no process left to signal.
    pid_ = -1;
    // Gives -1 when the signal itself killed the process. A result of 128 + N therefore shows that
    // the program caught the signal and exited on its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Above 0 while there is a child to end; -1 before the start and after End.
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
};

// Each change waits for the line of the pass before it, which keeps the passes and their numbers
// predictable. The passes cover a first conversion, one changed frame, a broken frame, and output
// altered from outside.
TEST_F(TwoFrames, WatchPrintsALinePerPassAndCtrlCEndsItWithNothingLeftBehind) {
  WatchProcess watch({"--watch", "-j", "1", folder.SettingsPath()});
  EXPECT_THAT(watch.NextLine(), testing::MatchesRegex("pass 1: 2 frames \\(2 encoded\\), [0-9]+ bytes, [0-9.]+ s\n"));
  // The picture is written under another name and then renamed, so it appears under its frame name
  // complete and a pass cannot read half of it. Just this frame changed, so pass 2 encodes one of
  // the two.
  SaveBmp24(Pattern(256, 4, 64), folder / "new.part");
  std::filesystem::rename(folder / "new.part", folder / "frame1.bmp");
  EXPECT_THAT(watch.NextLine(), testing::MatchesRegex("pass 2: 2 frames \\(1 encoded\\), [0-9]+ bytes, [0-9.]+ s\n"));
  // Two bytes are too few for a bitmap, so this pass must fail, say which frame is at fault, and
  // keep watching.
  folder.WriteText("frame1.part", "BM");
  std::filesystem::rename(folder / "frame1.part", folder / "frame1.bmp");
  EXPECT_THAT(watch.NextLine(), testing::StartsWith("pass 3 failed ("));
  EXPECT_THAT(watch.NextLine(), HasSubstr("frame1.bmp"));
  // splash.ani written by another program: nothing kept from it is used.
  std::ofstream(folder / "splash.ani", std::ios::binary | std::ios::app) << "appended";
  // The animation is altered before the new frame is put in place, so pass 4 finds both changes.
  // It has to encode both frames again although one of them is the same as before.
  SaveBmp24(Pattern(256, 4, 65), folder / "new.part");
  std::filesystem::rename(folder / "new.part", folder / "frame1.bmp");
  EXPECT_THAT(watch.NextLine(),
              testing::MatchesRegex("pass 4: 2 frames \\(2 encoded: splash.ani or its log was changed "
                                    "by another program\\), [0-9]+ bytes, [0-9.]+ s\n"));
  // SIGINT is 2, so the program must exit with 130 by itself.
  EXPECT_EQ(watch.End(SIGINT), 128 + SIGINT);
  // The last good output stays, and no temporary file of the interrupted program remains.
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ani", "splash.ini", "splash.log"}));
}

#endif

}  // namespace
}  // namespace tavrin
