/*
 * Checks which encoding a run's log gets from the frame names and the system's charset. ForRun
 * settles it once from the whole list, then Preamble gives the bytes that open the log and Encode
 * converts the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "convert/LogEncoding.h"
#include "settings/RunState.h"

namespace tavrin {
namespace {

TEST(LogEncoding, TheCodePageWhenItHoldsEveryNameElseUtf8WithAMark) {
  struct Case {
    const char* name;
    const char* ansi;
    std::vector<std::string> names;
    std::string expected;  // of the text "<name 0>|<name 1>"
  };
  const std::string mark = "\xEF\xBB\xBF";
  // The first expected text is split after \x81 because a hex escape swallows every hex digit
  // behind it, including the 0 of the name.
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
    // Both names go through one encoding, so a single name outside the code page turns the other
    // to UTF-8 as well.
    EXPECT_EQ(std::string(encoding.Preamble()) + encoding.Encode(c.names[0] + "|" + c.names[1]), c.expected);
  }
}

}  // namespace
}  // namespace tavrin
