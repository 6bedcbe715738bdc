/*
 * Tests the text helpers for message boxes by comparing exact strings, since wording, full stops
 * and line ends are all part of the result. The two larger tests run a table of named rows through
 * one helper each. The last test throws real exceptions through a small wrapper and reads the box
 * text while they are being handled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "window/BoxText.h"

namespace tavrin {
namespace {

// The original's rule for English messages, byte for byte; a message
// written in Japanese ends with "。" instead.
TEST(BoxText, ErrorBoxEndsASentenceInTheMessagesOwnScript) {
  // The last character decides whether a stop is added: "!" (0x21) and ")" (0x29) sort below "."
  // (0x2E) and stay bare, while "/" (0x2F) gains one. Which stop depends on the whole message: the
  // rows given "。" all contain hiragana, whereas katakana alone still gets ".".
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
      {"an accented letter", "caf\u00e9", "caf\u00e9"},
      {"English naming a file in katakana", "Cannot open \u30a2\u30cb\u30e1.bmp",
       "Cannot open \u30a2\u30cb\u30e1.bmp."},
      {"katakana and a number, no sentence", "\u30d5\u30ec\u30fc\u30e0 2", "\u30d5\u30ec\u30fc\u30e0 2."},
      {"a Japanese sentence with its full stop", "splash.ani \u3092\u66f8\u304d\u8fbc\u3081\u307e\u305b\u3093\u3002",
       "splash.ani \u3092\u66f8\u304d\u8fbc\u3081\u307e\u305b\u3093\u3002"},
      {"a Japanese sentence without", "\u30d5\u30a1\u30a4\u30eb: \u58ca\u308c\u3066\u3044\u307e\u3059",
       "\u30d5\u30a1\u30a4\u30eb: \u58ca\u308c\u3066\u3044\u307e\u3059\u3002"},
      {"Japanese ending in a file name", "\u66f8\u304d\u8fbc\u3081\u307e\u305b\u3093: out/splash.ani",
       "\u66f8\u304d\u8fbc\u3081\u307e\u305b\u3093: out/splash.ani\u3002"},
      {"Japanese ending in a parenthesis", "\u8aad\u3081\u307e\u305b\u3093 (a.bmp)",
       "\u8aad\u3081\u307e\u305b\u3093 (a.bmp)"},
      {"Japanese ending in a closing bracket", "\u300c\u3042\u300d", "\u300c\u3042\u300d"},
      {"Japanese ending in a long vowel mark", "\u3042\u30a8\u30e9\u30fc", "\u3042\u30a8\u30e9\u30fc\u3002"},
      {"a byte that is no UTF-8", "\u3042\xff", "\u3042\xff"},
  };
  for (const Case& c : cases) {
    // Every row shares one expectation, so the trace names the row that failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorBoxText(c.message), c.shown);
  }
}

// --help as a box shows it: paragraphs and items on one line each, in English
// and in Japanese (no space where a Japanese line was cut).
TEST(BoxText, TerminalLinesBecomeParagraphs) {
  // Indentation decides what joins: the "(CP932)" line, 17 spaces deep, continues an item indented
  // by 2, but "  b  two" at the same depth as "  a  one" starts its own line. A join puts one
  // space in place of the break and any trailing blanks, except between two Japanese characters or
  // after "。".
  const struct Case {
    const char* name;
    const char* terminal;
    const char* boxed;
  } cases[] = {
      {"usage, then a paragraph",
       "Usage: tool [--x] [FILE]\n       tool FILE\nConverts the frames\nof FILE   \ninto one.\n",
       "Usage: tool [--x] [FILE]\n       tool FILE\nConverts the frames of FILE into one.\n"},
      {"a heading and its items with continuation lines",
       "Options:\n  --encoding NAME  read in NAME\n                 (CP932); by default\n  -h     help\n\nNext\npart",
       "Options:\n  --encoding NAME  read in NAME (CP932); by default\n  -h     help\n\nNext part"},
      {"Japanese lines join without a space",
       "\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb\u3092\u8aad\u307f\n\u8fbc\u307f\u307e\u3059\u3002splash.ani \u306b\n"
       "tavrin-cli \u3067\n",
       "\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb\u3092\u8aad\u307f\u8fbc\u307f\u307e\u3059\u3002splash.ani "
       "\u306b tavrin-cli \u3067\n"},
      {"no space after Japanese punctuation", "1 \u3064\u3002\n1 \u306a\u3089", "1 \u3064\u30021 \u306a\u3089"},
      {"an item's line that is no deeper stays", "  a  one\n  b  two\n", "  a  one\n  b  two\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoxParagraphs(c.terminal), c.boxed);
  }
}

TEST(BoxText, ProblemLinesEndInCrLf) {
  EXPECT_EQ(JoinLines({"a.bmp Width is not 256pixels.", "SourceFPS is zero."}),
            "a.bmp Width is not 256pixels.\r\nSourceFPS is zero.\r\n");
  // No problems give an empty text, not a lone line end.
  EXPECT_EQ(JoinLines({}), "");
}

std::string BoxTextOf(const std::function<void()>& fail) {
  try {
    fail();
  } catch (...) {
    // Takes no argument, so it must run inside the handler, where the exception is still current.
    return CurrentErrorBoxText();
  }
  // Lacks a full stop, so it cannot match either expected text if nothing is thrown.
  return "nothing thrown";
}

TEST(BoxText, AnyFailureHasAnErrorBoxText) {
  EXPECT_EQ(BoxTextOf([] { throw std::runtime_error("Scan line index out of range"); }),
            "Scan line index out of range.");
  // An int carries no message, so the fixed text stands in.
  EXPECT_EQ(BoxTextOf([] { throw 42; }), "Unknown error.");
}

}  // namespace
}  // namespace tavrin
