#pragma once
// Makes a folder the current folder for the life of the object.
#include <filesystem>

namespace tavrin::test {

class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentPath() { std::filesystem::current_path(previous_); }
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace tavrin::test
