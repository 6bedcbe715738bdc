// translate_probe: prints what Tr or TrN gives in the language the environment
// chooses, so that tests/common/translations.sh can run the lookup in a child
// process with the environment of each case, on Linux and under Wine.
//   translate_probe TEXT             Tr(TEXT)
//   translate_probe ONE MANY COUNT   TrN(ONE, MANY, COUNT)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Translate.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc == 2) {
    text = tavrin::Tr(argv[1]);
  } else if (argc == 4) {
    text = tavrin::TrN(argv[1], argv[2], std::strtoul(argv[3], nullptr, 10));
  } else {
    std::fputs("Usage: translate_probe TEXT | translate_probe ONE MANY COUNT\n", stderr);
    return 64;
  }
  // Bytes as they are: the test compares UTF-8.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
