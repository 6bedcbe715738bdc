#include "app/ConversionRun.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/FrameEncoding.h"
#include "app/Startup.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "encode/Dither.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"
#include "raster/BmpReader.h"
#include "settings/SourceList.h"

namespace tavrin {
namespace {

std::string FrameLogLine(int index, const TSplashScreen& s) {
  return "Frame:" + std::to_string(index) + " " + s.FileName + " VSync:" + std::to_string(s.VSync) +
         " CompressedSize:" + std::to_string(s.CompSize) + "byte DecompressedSize:" + std::to_string(s.WordCount * 2);
}

// A folder where an output file belongs would only make the final rename
// fail, after the other output file was already replaced; refuse it up front.
void RequireNoFolderAt(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    throw FileError("Cannot replace file \"" + target.string() + "\". " + SystemReason(EISDIR));
  }
}

}  // namespace

struct ConversionRun::State {
  State(TSplash& runState, std::string settings, RunView& runView)
      : splash(runState),
        settingsPath(std::move(settings)),
        logPath(NativePath(LogPathFor(settingsPath))),
        view(runView) {}

  TSplash& splash;
  std::string settingsPath;
  std::filesystem::path logPath;
  RunView& view;
  Raster reference;  // frame 0 after the dither; later frames are encoded against it
  // The animation is written frame by frame as it is converted, so memory
  // does not grow with the number of frames; only Commit() shows it.
  std::optional<AtomicFile> aniFile;
  std::optional<AniWriter> writer;
  std::vector<std::string> logLines;
  int framesDone = 0;
  bool over = false;  // failed or finished: no further step is allowed

  void Abandon() noexcept {
    over = true;
    writer.reset();
    aniFile.reset();  // removes the temporary
  }
};

ConversionRun::ConversionRun(TSplash& splash, std::string settingsPath, RunView& view)
    : state_(std::make_unique<State>(splash, std::move(settingsPath), view)) {
  const std::string clash = OutputOverwritesSettings(state_->settingsPath);
  if (!clash.empty()) throw Error(clash);
  const std::filesystem::path aniPath = NativePath(splash.BaseDir + std::string(kAniFileName));
  RequireNoFolderAt(aniPath);
  RequireNoFolderAt(state_->logPath);

  view.ClearLog();
  state_->aniFile.emplace(aniPath);
  state_->writer.emplace(*state_->aniFile, splash.FrameCount, aniPath);
}

ConversionRun::~ConversionRun() = default;

int ConversionRun::FrameCount() const { return state_->splash.FrameCount; }

int ConversionRun::FramesDone() const { return state_->framesDone; }

void ConversionRun::ConvertNextFrame() {
  State& st = *state_;
  if (st.over || !HasNextFrame()) throw Error("The conversion run has no frame left to convert.");
  try {
    const int i = st.framesDone;
    TSplashScreen& s = st.splash.Screens[static_cast<std::size_t>(i)];
    s.VSync = FrameVSync(st.splash.SourceFPS, i);

    Raster current = LoadBmp(NativePath(st.splash.BaseDir + s.FileName));
    st.view.ShowPreview(current, 0, 0);
    DitherBitmap(current);
    st.view.ShowPreview(current, 0, current.Height());

    EncodeFrame(current, i == 0, st.reference, s);

    st.logLines.push_back(FrameLogLine(i, s));
    st.view.AddLogLine(st.logLines.back());
    st.writer->WriteFrameData(s, i == 0);
    // Swapped out, not cleared: clearing would keep the capacity.
    std::vector<std::uint16_t>().swap(s.Words);
    std::vector<std::uint8_t>().swap(s.CompData);
    ++st.framesDone;
  } catch (...) {
    st.Abandon();
    throw;
  }
}

void ConversionRun::Finish() {
  State& st = *state_;
  if (st.over || HasNextFrame()) throw Error("The conversion run has frames left to convert.");
  try {
    st.writer->WriteHeaderAndTable(st.splash);
    const std::string logText = JoinLines(st.logLines);
    // Both files are complete on disk before either replaces its predecessor.
    AtomicFile logFile(st.logPath);
    logFile.Write(std::as_bytes(std::span(logText)));
    CommitPair(*st.aniFile, logFile);
    st.Abandon();
  } catch (...) {
    st.Abandon();
    throw;
  }
  st.view.ShowMessage(st.splash.BaseDir + std::string(kAniFileName) + "\r\n" + "Created.");
}

void ConversionRun::RunToEnd() {
  while (HasNextFrame()) ConvertNextFrame();
  Finish();
}

}  // namespace tavrin
