// A watch left running while a seeded sequence of what users do happens to
// its project: saves of every kind, frames added, removed and renumbered,
// folders replaced, the settings edited, splash.ani edited or deleted by
// someone else, linked frames retargeted. After each step the watch settles
// (it found nothing left to do), and then splash.ani and its log are a fresh
// conversion's, byte for byte, or the last pass failed (as a fresh conversion
// does) and the previous pair stands whole.
//
// TAVRIN_SOAK_STEPS sets the number of steps (600 by default, about a minute),
// TAVRIN_SOAK_SEED the sequence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "WatchedProject.h"
#include "raster/BmpWriter.h"

namespace tavrin {
namespace {

using test::OutputPair;
using test::Pattern;
using test::ReadFileText;
using test::TempDir;
using test::WatchedProject;
namespace fs = std::filesystem;

unsigned EnvironmentNumber(const char* name, unsigned otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// On Windows links need a privilege, and a folder with a watched folder
// inside cannot be renamed: there the steps that need them save a frame.
// Nor can a file be renamed over one that a pass has open, or a folder be
// renamed while a pass lists it: there a step starts only once the watch is
// idle, so the finishing of a truncated frame is settled on its own first.
#ifdef _WIN32
constexpr bool kLinks = false;
constexpr bool kFolderAboveWatchedOnesRenames = false;
constexpr bool kRenamesWhileAPassReads = false;
#else
constexpr bool kLinks = true;
constexpr bool kFolderAboveWatchedOnesRenames = true;
constexpr bool kRenamesWhileAPassReads = true;
#endif

// The frames are named f0000.bmp to f0039.bmp.
constexpr unsigned kFrameNumbers = 40;

std::string FrameName(unsigned number) {
  char name[16];
  std::snprintf(name, sizeof name, "f%04u.bmp", number);
  return name;
}

class Project {
 public:
  explicit Project(unsigned seed) : random_(seed) {
    fs::create_directories(Art());
    fs::create_directories(Renders());
    for (unsigned i = 0; i < 4; ++i) SaveBmp24(Picture(), Renders() / ("r" + std::to_string(i) + ".bmp"));
    for (unsigned i = 0; i < 6; ++i) SaveBmp24(Picture(), Art() / FrameName(i));
    for (unsigned i = 6; i < 8; ++i) {
      if (kLinks) {
        fs::create_symlink(LinkTo(i - 6), Art() / FrameName(i));
      } else {
        SaveBmp24(Picture(), Art() / FrameName(i));
      }
    }
    WriteSettings(30);
  }

  fs::path Folder() const { return root_ / "project"; }
  fs::path Art() const { return Folder() / "art"; }
  fs::path Renders() const { return root_ / "renders"; }
  std::string SettingsPath() const { return (Folder() / "splash.ini").string(); }

  // Someone else's change to the outputs, if the step makes one: before any
  // change to what the watch converts.
  void OutputsStep(unsigned kind, std::string& said) {
    const fs::path ani = Folder() / "splash.ani";
    if (kind == 9 && fs::exists(ani)) {
      // Bytes changed in place, its modification time put back.
      const auto modified = fs::last_write_time(ani);
      std::string bytes = ReadFileText(ani);
      for (std::size_t at = bytes.size() / 3; at < bytes.size(); at += 97) bytes[at] = static_cast<char>(~bytes[at]);
      std::ofstream(ani, std::ios::binary | std::ios::in | std::ios::out) << bytes;
      fs::last_write_time(ani, modified);
      said = "splash.ani edited in place by someone else, then ";
    } else if (kind == 10) {
      fs::remove(ani);
      said = "splash.ani deleted by someone else, then ";
    }
  }

  // One change to what the watch converts; says what it did.
  std::string Step(unsigned kind) {
    std::string said = FinishBrokenFrames();
    const std::vector<fs::path> frames = Frames(false);
    const std::vector<fs::path> plain = Frames(true);
    switch (kind) {
      case 0:
      case 1: {
        if (plain.empty()) break;
        // An in-place rewrite (tar, an editor that keeps times with kind 1).
        const fs::path frame = Pick(plain);
        const auto modified = fs::last_write_time(frame);
        SaveBmp24(Picture(), frame);
        if (kind == 1) fs::last_write_time(frame, modified);
        return said + (kind == 1 ? "rewrote in place, time restored: " : "rewrote in place: ") + Name(frame);
      }
      case 3: {
        if (plain.empty()) break;
        const fs::path frame = Pick(plain);
        fs::resize_file(frame, fs::file_size(frame) / 2);
        broken_ = frame;
        return said + "truncated " + Name(frame);
      }
      case 4: {
        const std::optional<unsigned> number = Unused();
        if (!number) break;
        const fs::path frame = Art() / FrameName(*number);
        SaveOver(frame);
        return said + "added " + Name(frame);
      }
      case 5:
        if (frames.size() > 2) {
          const fs::path frame = Pick(frames);
          fs::remove(frame);
          return said + "removed " + Name(frame);
        }
        break;
      case 6: {
        const std::optional<unsigned> number = Unused();
        if (!number) break;
        const fs::path frame = Pick(frames);
        const fs::path renamed = Art() / FrameName(*number);
        fs::rename(frame, renamed);
        return said + "renumbered " + Name(frame) + " as " + Name(renamed);
      }
      case 7:
        test::ReplaceFolder(Art());
        return said + "replaced the frames' folder";
      case 8:
        WriteSettings(5 + Below(56));
        return said + "edited the settings";
      case 11: {
        if (!kLinks) break;
        const fs::path frame = Pick(frames);
        fs::create_symlink(LinkTo(Below(4)), Art() / "link.part");
        fs::rename(Art() / "link.part", frame);
        return said + "pointed " + Name(frame) + " at a render";
      }
      case 12: {
        const fs::path render = Renders() / ("r" + std::to_string(Below(4)) + ".bmp");
        if (Below(2) == 0) {
          SaveBmp24(Picture(), render);
        } else {
          SaveOver(render);
        }
        return said + "saved " + Name(render);
      }
      case 13:
        if (!kFolderAboveWatchedOnesRenames) break;
        test::ReplaceFolder(Folder());
        return said + "replaced the settings folder";
      default:
        break;
    }
    // A save of a frame (a new one when all are links), and what the other
    // kinds do when they cannot.
    const fs::path frame = Pick(plain);
    SaveOver(frame);
    return said + "saved " + Name(frame);
  }

  unsigned Below(unsigned bound) { return static_cast<unsigned>(random_() % bound); }

  // A truncated frame stays so for one step: then its writer finishes it.
  std::string FinishBrokenFrames() {
    if (broken_.empty()) return "";
    const fs::path frame = broken_;
    broken_.clear();
    if (!fs::exists(frame)) return "";
    SaveOver(frame);
    return "finished " + Name(frame) + ", then ";
  }

 private:
  static std::string Name(const fs::path& path) { return path.filename().string(); }

  Raster Picture() { return Pattern(256, 8, static_cast<int>(Below(150))); }

  fs::path LinkTo(unsigned render) const { return fs::path("../../renders") / ("r" + std::to_string(render) + ".bmp"); }

  void WriteSettings(unsigned fps) const {
    const fs::path part = Folder() / "settings.part";
    std::ofstream(part, std::ios::binary)
        << "[ConvertSetting]\r\nSourceFileMask=art/f*.bmp\r\nSourceFPS=" << fps << "\r\n";
    fs::rename(part, Folder() / "splash.ini");
  }

  // A save as most programs make it: written beside, renamed over.
  void SaveOver(const fs::path& path) {
    SaveBmp24(Picture(), path.parent_path() / "saving.part");
    fs::rename(path.parent_path() / "saving.part", path);
  }

  // The frames (in a fixed order, whatever the folder's listing), the links
  // among them left out when plain.
  std::vector<fs::path> Frames(bool plain) const {
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(Art())) {
      if (entry.path().extension() == ".bmp" && !(plain && entry.is_symlink())) frames.push_back(entry.path());
    }
    std::sort(frames.begin(), frames.end());
    return frames;
  }

  // One of from; with none, a new frame's name, or where every name is
  // taken (by links alone), any frame.
  fs::path Pick(const std::vector<fs::path>& from) {
    if (!from.empty()) return from[Below(static_cast<unsigned>(from.size()))];
    if (const std::optional<unsigned> number = Unused()) return Art() / FrameName(*number);
    const std::vector<fs::path> frames = Frames(false);
    return frames[Below(static_cast<unsigned>(frames.size()))];
  }

  // A frame number whose name is free, drawn among those that are; nullopt
  // once every name is taken (the steps that need one do something else).
  std::optional<unsigned> Unused() {
    std::vector<unsigned> free;
    for (unsigned number = 0; number < kFrameNumbers; ++number) {
      if (!fs::exists(fs::symlink_status(Art() / FrameName(number)))) free.push_back(number);
    }
    if (free.empty()) return std::nullopt;
    return free[Below(static_cast<unsigned>(free.size()))];
  }

  TempDir root_;
  std::mt19937 random_;
  fs::path broken_;
};

TEST(WatchSoak, EveryPassEqualsAFreshConversionOrKeepsThePreviousPair) {
  const unsigned seed = EnvironmentNumber("TAVRIN_SOAK_SEED", 27);
  const unsigned steps = EnvironmentNumber("TAVRIN_SOAK_STEPS", 600);
  SCOPED_TRACE("seed " + std::to_string(seed));
  Project project(seed);
  WatchedProject watch(project.SettingsPath(), {project.Art()});
  ASSERT_EQ(watch.CheckOutputs(watch.Settle(), {}, project.Folder()), "");
  for (unsigned step = 1; step <= steps; ++step) {
    const unsigned kind = project.Below(14);
    if (!kRenamesWhileAPassReads) {
      const OutputPair before = test::ReadOutputs(project.Folder());
      const std::string finished = project.FinishBrokenFrames();
      SCOPED_TRACE("step " + std::to_string(step) + ": " + finished);
      if (!finished.empty()) {
        ASSERT_EQ(watch.CheckOutputs(watch.Settle(), before, project.Folder()), "");
      }
    }
    std::string said;
    project.OutputsStep(kind, said);
    const OutputPair before = test::ReadOutputs(project.Folder());
    said += project.Step(kind);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + said);
    ASSERT_EQ(watch.CheckOutputs(watch.Settle(), before, project.Folder()), "");
  }
}

}  // namespace
}  // namespace tavrin
