#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "window/BoxText.h"

namespace tavrin {
namespace {

// The original's rule for English messages; a message that ends in a
// character outside ASCII (Japanese ends its sentences with "。") gets none.
TEST(BoxText, ErrorBoxAddsAFullStopOnlyAfterAsciiCharactersAboveIt) {
  const struct Case {
    const char* name;
    const char* message;
    const char* shown;
  } cases[] = {
      {"a letter", "Scan line index out of range", "Scan line index out of range."},
      {"exclamation marks sort below", "ZLIB compress error!!", "ZLIB compress error!!"},
      {"a full stop already", "Done.", "Done."},
      {"a parenthesis sorts below", "(x)", "(x)"},
      {"a slash sorts above", "path/", "path/."},
      {"empty", "", ""},
      {"a Japanese sentence", "splash.ani を書き込めません。", "splash.ani を書き込めません。"},
      {"a Japanese word", "ファイル: 壊れています", "ファイル: 壊れています"},
      {"an accented letter", "caf\u00e9", "caf\u00e9"},
      {"a Japanese message ending in ASCII", "フレーム 2", "フレーム 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorBoxText(c.message), c.shown);
  }
}

TEST(BoxText, ProblemLinesEndInCrLf) {
  EXPECT_EQ(JoinLines({"a.bmp Width is not 256pixels.", "SourceFPS is zero."}),
            "a.bmp Width is not 256pixels.\r\nSourceFPS is zero.\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

std::string BoxTextOf(const std::function<void()>& fail) {
  try {
    fail();
  } catch (...) {
    return CurrentErrorBoxText();
  }
  return "nothing thrown";
}

TEST(BoxText, AnyFailureHasAnErrorBoxText) {
  EXPECT_EQ(BoxTextOf([] { throw std::runtime_error("Scan line index out of range"); }),
            "Scan line index out of range.");
  EXPECT_EQ(BoxTextOf([] { throw 42; }), "Unknown error.");
}

}  // namespace
}  // namespace tavrin
