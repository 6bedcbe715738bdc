#pragma once
// The bundled demo, drawn by its generator and converted by the tool: the
// splash.ani the commands that read one are tested on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"

namespace tavrin::test {

// Each test gets the demo's frames, its settings and the splash.ani the tool
// converted them into, in a folder of its own.
class Demo : public testing::Test {
 protected:
  void SetUp() override {
    const std::string command = std::string("\"") + TAVRIN_DEMO_FRAMES + "\" \"" + folder.Path().string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_SOURCE_DIR) / "examples/demo/splash.ini",
                               folder / "splash.ini");
    ASSERT_EQ(RunTool({"-q", folder.SettingsPath()}).status, kExitOk);
    ani = (folder / "splash.ani").string();
  }

  test::RunFolder folder;
  std::string ani;
};

// Every match of a pattern's first group, in order.
inline std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

}  // namespace tavrin::test
