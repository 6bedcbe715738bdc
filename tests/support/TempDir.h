#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes a file below the folder (creating sub-folders) and returns its path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file as bytes in a string.
std::string ReadFileText(const std::filesystem::path& path);

}  // namespace tavrin::test
