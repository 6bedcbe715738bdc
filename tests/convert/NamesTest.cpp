// Names in any script, end to end: frames named in Japanese, accented Latin or
// with characters outside the Basic Multilingual Plane, also in a sub-folder of
// the mask, listed from a settings file saved in each way users save it; and
// the log's encoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "RunFixture.h"
#include "common/Text.h"
#include "convert/ConversionRun.h"
#include "convert/LogEncoding.h"
#include "convert/Startup.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::ReadFileText;
using test::RecordingObserver;
using test::RunFolder;

struct NameCase {
  const char* name;
  std::string mask;
  std::vector<std::string> files;   // as created below the settings folder
  std::vector<std::string> listed;  // as the source list names them
};

const NameCase kNameCases[] = {
    {"Japanese", "アニメ*.bmp", {"アニメ0000.bmp", "アニメ0001.bmp"}, {"アニメ0000.bmp", "アニメ0001.bmp"}},
    {"accented Latin", "ébauche_À*.bmp", {"ébauche_À1.bmp", "ébauche_À2.bmp"}, {"ébauche_À1.bmp", "ébauche_À2.bmp"}},
    {"outside the BMP",
     "\U0001F39E*.bmp",
     {"\U0001F39E01.bmp", "\U0001F39E02.bmp"},
     {"\U0001F39E01.bmp", "\U0001F39E02.bmp"}},
    {"folder part",
     "フォルダ\\コマ?.bmp",
     {"フォルダ/コマ1.bmp", "フォルダ/コマ2.bmp"},
     {"フォルダ\\コマ1.bmp", "フォルダ\\コマ2.bmp"}},
};

std::string Encoded(const char* charset, const std::string& utf8) { return *Charset::Named(charset)->Encode(utf8); }

struct SettingsForm {
  const char* name;
  std::optional<std::string> (*encode)(const std::string& utf8);  // nothing: the form cannot hold the text
  const char* chosenEncoding;                                     // the user's --encoding, or null
};

const SettingsForm kSettingsForms[] = {
    {"UTF-8", [](const std::string& t) -> std::optional<std::string> { return t; }, nullptr},
    {"UTF-8 with mark", [](const std::string& t) -> std::optional<std::string> { return "\xEF\xBB\xBF" + t; }, nullptr},
    {"UTF-16LE", [](const std::string& t) -> std::optional<std::string> { return "\xFF\xFE" + Encoded("UTF-16LE", t); },
     nullptr},
    {"UTF-16BE", [](const std::string& t) -> std::optional<std::string> { return "\xFE\xFF" + Encoded("UTF-16BE", t); },
     nullptr},
    {"code page 932, chosen", [](const std::string& t) { return Charset::Named("CP932")->Encode(t); }, "CP932"},
};

TEST(Names, EveryNameCaseConvertsFromEverySettingsForm) {
  std::optional<std::string> firstAni;
  for (const NameCase& c : kNameCases) {
    for (const SettingsForm& form : kSettingsForms) {
      const std::string settingsText = "[ConvertSetting]\r\nSourceFileMask=" + c.mask + "\r\nSourceFPS=30\r\n";
      const std::optional<std::string> saved = form.encode(settingsText);
      if (!saved) continue;  // e.g. accented Latin in code page 932
      SCOPED_TRACE(std::string(c.name) + ", settings in " + form.name);

      RunFolder folder;
      std::filesystem::create_directories((folder / c.files[0]).parent_path());
      folder.WriteFrame(c.files[0], Pattern(256, 2));
      folder.WriteFrame(c.files[1], Pattern(256, 2, 128));
      folder.WriteText("splash.ini", *saved);
      std::optional<Charset> chosen;
      if (form.chosenEncoding) chosen = Charset::Named(form.chosenEncoding);

      TSplash splash;
      ASSERT_THAT(PrepareRun(splash, folder.SettingsPath(), UnloadableFrames::Stop, chosen), testing::IsEmpty());
      ASSERT_EQ(splash.FrameCount, 2);
      EXPECT_EQ(splash.FileNames[0], c.listed[0]);
      EXPECT_EQ(splash.FileNames[1], c.listed[1]);

      RecordingObserver view;
      ConversionRun(splash, folder.SettingsPath()).Run(&view);
      ASSERT_EQ(view.log.size(), 2u);
      EXPECT_THAT(view.log[1], testing::StartsWith("Frame:1 " + c.listed[1] + " VSync:2 "));
      // Here the log is UTF-8, without a mark.
      EXPECT_EQ(ReadFileText(folder / "splash.log"), view.log[0] + "\r\n" + view.log[1] + "\r\n");
      const std::string ani = ReadFileText(folder / "splash.ani");
      if (!firstAni) firstAni = ani;
      EXPECT_EQ(ani, *firstAni);  // the names never reach the animation
    }
  }
}

TEST(LogEncoding, TheCodePageWhenItHoldsEveryNameElseUtf8WithAMark) {
  struct Case {
    const char* name;
    const char* ansi;
    std::vector<std::string> names;
    std::string expected;  // of the text "<name 0>|<name 1>"
  };
  const std::string mark = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"Japanese in 932",
       "CP932",
       {"アニメ0.bmp", "a.bmp"},
       "\x83\x41\x83\x6A\x83\x81"
       "0.bmp|a.bmp"},
      {"accented Latin in 1252", "CP1252", {"é.bmp", "À.bmp"}, "\xE9.bmp|\xC0.bmp"},
      {"one Japanese name in 1252", "CP1252", {"a.bmp", "アニメ0.bmp"}, mark + "a.bmp|アニメ0.bmp"},
      {"accented Latin in 932 (no lookalike e)", "CP932", {"é.bmp", "a.bmp"}, mark + "é.bmp|a.bmp"},
      {"outside the BMP in 932", "CP932", {"\U0001F39E.bmp", "a.bmp"}, mark + "\U0001F39E.bmp|a.bmp"},
      {"any name where the system has no code page", "UTF-8", {"アニメ0.bmp", "é.bmp"}, "アニメ0.bmp|é.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSplash splash;
    for (const std::string& name : c.names) splash.FileNames.push_back(name);
    const LogEncoding encoding = LogEncoding::ForRun(splash, *Charset::Named(c.ansi));
    EXPECT_EQ(std::string(encoding.Preamble()) + encoding.Encode(c.names[0] + "|" + c.names[1]), c.expected);
  }
}

}  // namespace
}  // namespace tavrin
