#pragma once
// LANGUAGE for the life of a test, then as it was. Every lookup reads
// LANGUAGE, on Linux as glibc's gettext does and on Windows as the
// catalogues compiled into the program do, so a test can switch the language
// of the texts it makes; on Linux only where the messages' locale is not C
// (gettext ignores LANGUAGE there), so such a suite runs with LANG naming a
// locale the machine has.
#include <cstdlib>
#include <optional>
#include <string>

namespace tavrin::test {

class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language) {
    if (const char* previous = std::getenv("LANGUAGE")) previous_ = previous;
    Set(language);
  }
  ~ScopedLanguage() { Set(previous_ ? previous_->c_str() : ""); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  static void Set(const char* language) {
#ifdef _WIN32
    _putenv_s("LANGUAGE", language);
#else
    setenv("LANGUAGE", language, 1);
#endif
  }

  std::optional<std::string> previous_;
};

}  // namespace tavrin::test
