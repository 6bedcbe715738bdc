#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "window/BoxText.h"

namespace tavrin {
namespace {

TEST(BoxText, ErrorBoxAddsAFullStopOnlyAfterCharactersAboveIt) {
  EXPECT_EQ(ErrorBoxText("Scan line index out of range"), "Scan line index out of range.");
  EXPECT_EQ(ErrorBoxText("ZLIB compress error!!"), "ZLIB compress error!!");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("(x)"), "(x)");
  EXPECT_EQ(ErrorBoxText("path/"), "path/.");
  EXPECT_EQ(ErrorBoxText("caf\xe9"), "caf\xe9.");
  EXPECT_EQ(ErrorBoxText(""), "");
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
