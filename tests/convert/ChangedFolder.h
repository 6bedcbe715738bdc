#pragma once
// A run folder changed as a user changes it, for the tests of conversions that
// follow the changes (the frame cache's, the watch's): a few frames that each
// differ from frame 0, files saved in one step as an editor saves them, and
// splash.ani and the log as a fresh conversion of the folder writes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "RunFixture.h"
#include "common/TemporaryName.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"
#include "raster/BmpWriter.h"

namespace tavrin::test {

inline constexpr int kFrames = 5;

// Frame i of the animation: every one differs from frame 0 in its own way.
inline Raster FrameImage(int i) { return Pattern(256, 8, i * 9); }

inline std::string FrameName(int i) { return "frame" + std::to_string(i) + ".bmp"; }

// Puts a file in place in one step (written beside it, then renamed), as an
// editor saving it would: a watcher sees one change, never half a file.
inline void PutInPlace(const RunFolder& folder, const std::string& name,
                       const std::function<void(const std::filesystem::path&)>& write) {
  const std::filesystem::path part = folder / "saving.part";
  write(part);
  std::filesystem::rename(part, folder / name);
}

inline void SaveFrame(const RunFolder& folder, const std::string& name, const Raster& image) {
  PutInPlace(folder, name, [&](const std::filesystem::path& path) { SaveBmp24(image, path); });
}

inline void SaveText(const RunFolder& folder, const std::string& name, const std::string& text) {
  PutInPlace(folder, name, [&](const std::filesystem::path& path) { std::ofstream(path, std::ios::binary) << text; });
}

inline void SaveSettings(const RunFolder& folder, int fps, const std::string& mask = "frame*.bmp") {
  SaveText(folder, "splash.ini",
           "[ConvertSetting]\r\nSourceFileMask=" + mask + "\r\nSourceFPS=" + std::to_string(fps) + "\r\n");
}

inline RunFolder& WithFrames(RunFolder& folder) {
  for (int i = 0; i < kFrames; ++i) folder.WriteFrame(FrameName(i), FrameImage(i));
  folder.WriteSettings("frame*.bmp", 30);
  return folder;
}

// splash.ani and the log as a conversion without any cache writes them from
// the same frames and settings, in a folder of its own. The temporaries of
// the outputs are not copied: the replaced splash.ani is removed only after
// its pass was reported, so it may still be there, or just have gone.
inline std::pair<std::string, std::string> FreshOutputs(const RunFolder& folder) {
  RunFolder fresh;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name != "splash.ani" && name != "splash.log" && !IsTemporaryName(name)) {
      std::filesystem::copy(entry.path(), fresh / name);
    }
  }
  TSplash splash;
  EXPECT_THAT(PrepareRun(splash, fresh.SettingsPath()), testing::IsEmpty());
  ConversionRun(splash, fresh.SettingsPath(), {.jobs = 1}).Run();
  return {ReadFileText(fresh / "splash.ani"), ReadFileText(fresh / "splash.log")};
}

inline void ExpectFreshOutputs(const RunFolder& folder) {
  const auto [ani, log] = FreshOutputs(folder);
  EXPECT_TRUE(ReadFileText(folder / "splash.ani") == ani) << "splash.ani differs from a fresh conversion's";
  EXPECT_EQ(ReadFileText(folder / "splash.log"), log);
}

}  // namespace tavrin::test
