// tavrin-cli in the user's language: each case runs the program as a child
// with an environment of its own (the language is read once per process), and
// compares what it prints with the same run in English.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/ExitStatus.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::ReadFileText;
using test::RunFolder;
using testing::HasSubstr;
using testing::StartsWith;

const std::vector<std::string> kJapanese = {"LANG=ja_JP.UTF-8"};
// A language without a catalogue, in a locale that may not even exist.
const std::vector<std::string> kFrench = {"LANG=fr_FR.UTF-8", "LANGUAGE=fr"};

struct Child {
  int status = -1;
  std::string out;
  std::string err;
};

// tavrin-cli run in folder with args, in an environment of exactly
// `environment` (and a PATH): nothing of the test's own language leaks in.
Child RunChild(const std::filesystem::path& folder, const std::vector<std::string>& environment,
               const std::vector<std::string>& args) {
  const std::filesystem::path outPath = folder / ".child-out", errPath = folder / ".child-err";
  std::vector<std::string> variables = environment;
  variables.push_back("PATH=/usr/bin:/bin");
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv{const_cast<char*>(TAVRIN_CLI)};
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::execve(TAVRIN_CLI, argv.data(), envp.data());
    ::_exit(127);
  }
  Child child;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) child.status = WEXITSTATUS(status);
  child.out = ReadFileText(outPath);
  child.err = ReadFileText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return child;
}

class Language : public testing::Test {
 protected:
  Child Run(const std::vector<std::string>& environment, const std::vector<std::string>& args) const {
    return RunChild(folder.Path(), environment, args);
  }
  RunFolder folder;
};

TEST_F(Language, HelpAndOurErrorsAreJapaneseUnderAJapaneseLocale) {
  const Child help = Run(kJapanese, {"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_THAT(help.out, StartsWith("使い方: tavrin-cli [オプション] SETTINGS\n"));
  EXPECT_THAT(help.out, HasSubstr("\nオプション:\n  -q, --quiet    進行状況の行と"));
  EXPECT_THAT(help.out, HasSubstr("\n終了ステータス:\n  0   splash.ani とログを書き出しました\n"));
  // Keys, options and file names stay as they are written.
  EXPECT_THAT(help.out, HasSubstr("\n  [ConvertSetting]\n  SourceFileMask=frame*.bmp\n"));
  EXPECT_THAT(help.out, HasSubstr("\nSourceFPS: "));

  const Child wrongJobs = Run(kJapanese, {"-j", "0", "splash.ini"});
  EXPECT_EQ(wrongJobs.status, kExitUsage);
  EXPECT_EQ(wrongJobs.err,
            "tavrin-cli: スレッド数 '0' が正しくありません (1 ～ 1024)\n"
            "詳しくは 'tavrin-cli --help' を実行してください。\n");
  const Child noFile = Run(kJapanese, {"info", "none.ani", "extra"});
  EXPECT_EQ(noFile.err,
            "tavrin-cli: 引数が多すぎます: 'extra'\n"
            "詳しくは 'tavrin-cli info --help' を実行してください。\n");
}

TEST_F(Language, TheProblemLinesStayExactAndTheirHintsFollowInJapanese) {
  folder.WriteText("splash.ini", "[ConvertSetting]\r\nSourceFPS=30\r\n");
  const Child noMask = Run(kJapanese, {"splash.ini"});
  EXPECT_EQ(noMask.status, kExitStartupProblems);
  EXPECT_EQ(noMask.err,
            "Image file not found.\n"
            "ヒント: splash.ini の [ConvertSetting] に SourceFileMask がありません\n");

  folder.WriteSettings("frame*.bmp", 0);
  folder.WriteFrame("frame0.bmp", Pattern(255, 4));
  const Child checks = Run(kJapanese, {"splash.ini"});
  EXPECT_EQ(checks.status, kExitStartupProblems);
  EXPECT_EQ(checks.err,
            "frame0.bmp Width is not 256pixels.\nSourceFPS is zero.\n"
            "ヒント: frame0.bmp は 255 x 4 ピクセルですが、画面に表示できるフレームは幅 256 ピクセル、高さ 1 ～ 192 "
            "ピクセルです。splash.ini の [ConvertSetting] に Resize=1 と書くと、フレームを幅 256 ピクセルに拡大縮小"
            "します\n");
}

TEST_F(Language, ListIsJapaneseWithItsColumnsInLine) {
  folder.WriteSettings("frame*.bmp", 30);
  folder.WriteFrame("frame9.bmp", Pattern(256, 4));
  folder.WriteFrame("frame10.bmp", Pattern(256, 4, 128));
  const Child list = Run(kJapanese, {"list", "splash.ini"});
  EXPECT_EQ(list.status, kExitOk) << list.err;
  // The flags' names come from the reader of splash.ani files.
  EXPECT_THAT(list.out, StartsWith("設定: splash.ini\n"
                                   "  フォルダー      .\n"
                                   "  SourceFileMask  frame*.bmp\n"
                                   "  SourceFPS       30\n"
                                   "  フラグ          0x00000000 ("));
  EXPECT_THAT(
      list.out,
      testing::EndsWith(")\n"
                        " 番号   VSync  サイズ     ファイル\n"
                        "    0       0  256 x 4    frame10.bmp\n"
                        "    1       2  256 x 4    frame9.bmp\n"
                        "警告: frame10.bmp が frame9.bmp より前に来ます: フレーム名の番号の桁数がそろっていないため、"
                        "フレームが番号順ではなく名前順に並びます (番号の桁数をすべてそろえてください)\n"));
}

// What the conversion prints ("Created."), splash.ani and the log are the same
// bytes in Japanese as in English.
TEST_F(Language, AConversionWritesAndPrintsTheSameBytesInEveryLanguage) {
  folder.WriteSettings("frame*.bmp", 30);
  folder.WriteFrame("frame0.bmp", Pattern(256, 4));
  folder.WriteFrame("frame1.bmp", Pattern(256, 4, 128));
  const Child english = Run(kFrench, {"splash.ini"});
  ASSERT_EQ(english.status, kExitOk) << english.err;
  const std::string ani = ReadFileText(folder / "splash.ani"), log = ReadFileText(folder / "splash.log");
  EXPECT_EQ(english.out, "splash.ani\nCreated.\n");

  const Child japanese = Run(kJapanese, {"splash.ini"});
  ASSERT_EQ(japanese.status, kExitOk) << japanese.err;
  EXPECT_EQ(japanese.out, english.out);
  EXPECT_EQ(japanese.err, "");
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), ani);
  EXPECT_EQ(ReadFileText(folder / "splash.log"), log);
  EXPECT_THAT(log, StartsWith("Frame:0 frame0.bmp VSync:0 CompressedSize:"));
}

// The lines of text, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// text with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// info's tables: the Japanese words take the columns of the English ones, so
// every row is the English row with its word replaced.
TEST_F(Language, InfoTablesKeepTheirColumnsInJapanese) {
  folder.WriteSettings("frame*.bmp", 30);
  folder.WriteFrame("frame0.bmp", Pattern(256, 4));
  folder.WriteFrame("frame1.bmp", Pattern(256, 4, 128));
  ASSERT_EQ(Run(kFrench, {"-q", "splash.ini"}).status, kExitOk);

  const std::vector<std::string> english = Lines(Run(kFrench, {"info", "splash.ani"}).out);
  const std::vector<std::string> japanese = Lines(Run(kJapanese, {"info", "splash.ani"}).out);
  ASSERT_EQ(english.size(), 4u);
  ASSERT_EQ(japanese.size(), 4u);
  EXPECT_EQ(japanese[1], " 番号   VSync   長さ  行数  バイト数  種類    変化数");
  EXPECT_EQ(japanese[2], Replaced(english[2], "key  ", "キー "));
  EXPECT_EQ(japanese[3], Replaced(english[3], "delta", "差分 "));

  const std::vector<std::string> englishCost = Lines(Run(kFrench, {"info", "--cost", "splash.ani"}).out);
  const std::vector<std::string> japaneseCost = Lines(Run(kJapanese, {"info", "--cost", "splash.ani"}).out);
  ASSERT_EQ(englishCost.size(), japaneseCost.size());
  ASSERT_GE(japaneseCost.size(), 3u);
  EXPECT_EQ(japaneseCost[1], " 番号 ティック       秒   項目    データ  バイト数      累計");
  EXPECT_EQ(japaneseCost[2], Replaced(englishCost[2], "header  ", "ヘッダー"));
  EXPECT_EQ(japaneseCost[3], englishCost[3]);
}

// A language without a catalogue, or the C locale, gives the English texts.
TEST_F(Language, ALanguageWithoutACatalogueGivesEnglish) {
  const std::string english = test::RunTool({"--help"}).out;
  ASSERT_THAT(english, StartsWith("Usage: tavrin-cli [options] SETTINGS\n"));
  EXPECT_EQ(Run(kFrench, {"--help"}).out, english);
  EXPECT_EQ(Run({"LANG=C", "LANGUAGE=ja"}, {"--help"}).out, english);
  EXPECT_EQ(Run(kFrench, {"list", "--json"}).err,
            "tavrin-cli: unknown option '--json'\nTry 'tavrin-cli list --help' for more information.\n");
}

}  // namespace
}  // namespace tavrin

#endif
