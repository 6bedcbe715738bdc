/*
 * Turns an animation into one PNG per frame and a single animated WebP. ExtractAni first checks
 * every frame and the total length, and only then creates the folder, so a rejected animation
 * leaves nothing behind. One loop then decodes each frame once and feeds the same RGB buffer to
 * both outputs. The preview is written last, when all its frames have been added.
 */
#include "inspect/AniExtract.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <span>
#include <vector>

#include "common/FileIO.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "encode/B15.h"
#include "inspect/PlaybackSchedule.h"
#include "inspect/PngExport.h"
#include "inspect/WebpPreview.h"
#include "output/AniFormat.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

void CreateFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The second test catches a path that exists but is no folder even if create_directories
  // reported no error; ENOTDIR then supplies the reason.
  if (ec || !std::filesystem::is_directory(dir)) {
    throw FileError(
        FormatText(Tr("Cannot create folder \"%1\". %2"), PathUtf8(dir), SystemReason(ec ? ec.value() : ENOTDIR)));
  }
}

}  // namespace

std::string FrameFileName(std::size_t frame, std::size_t frameCount) {
  // The width comes from the highest index: 10000 frames end at 9999 and keep four digits, while
  // 10001 frames need five and frame 7 becomes frame00007.png. The test for zero keeps the
  // unsigned subtraction from wrapping.
  const std::size_t digits = std::max<std::size_t>(4, std::to_string(frameCount > 0 ? frameCount - 1 : 0).size());
  std::string number = std::to_string(frame);
  number.insert(0, digits > number.size() ? digits - number.size() : 0, '0');
  return "frame" + number + ".png";
}

std::size_t ExtractAni(AniReader& reader, const std::filesystem::path& outDir, std::int64_t lastFrameTicks) {
  // Nothing is written for a file that is malformed anywhere.
  const std::size_t frameCount = reader.FrameCount();
  for (std::size_t k = 0; k < frameCount; ++k) reader.CheckFrame(k);
  const AniTimeline timeline = ReadTimeline(reader, lastFrameTicks);
  const PlaybackSchedule& schedule = timeline.schedule;
  const int canvasRows = timeline.rows;
  const std::int64_t endMs = TickToMilliseconds(schedule.EndTick());
  // The end time must fit a 32-bit signed count of milliseconds, at most 2147483647 or nearly 25
  // days.
  if (endMs > std::numeric_limits<std::int32_t>::max()) {
    throw Error(FormatText(Tr("%1: the animation runs %2 ticks, longer than a WebP preview can hold"), reader.Name(),
                           schedule.EndTick()));
  }
  CreateFolder(outDir);

  // The preview's frames have the tallest frame's size; shorter ones are
  // black below their own rows. Frames that are never on screen are left out.
  WebpAnimation preview(kScreenWidth, canvasRows);
  const std::size_t canvasPixels = static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(canvasRows);
  std::vector<std::uint16_t> pixels;
  std::vector<std::uint8_t> rgb;
  for (std::size_t k = 0; k < frameCount; ++k) {
    reader.DecodeFrame(k, pixels);
    // Unpacked once at the canvas's size: the frame's own rows come first.
    B15ToRgb(pixels, canvasPixels, rgb);
    // The PNG keeps the frame's own height: with 100 rows on a 120-row canvas it takes the first
    // 100 rows of rgb, while the preview below takes all 120.
    WriteFileAtomically(outDir / FrameFileName(k, frameCount),
                        EncodePngRgb(std::span(rgb).first(pixels.size() * 3), kScreenWidth,
                                     static_cast<int>(pixels.size() / kScreenWidth)));
    // Only start times are passed, so a frame lasts until the next one added, and the last until
    // endMs. A frame of zero ticks still has its PNG.
    if (schedule.Ticks(k) > 0) preview.AddFrame(rgb, TickToMilliseconds(schedule.StartTick(k)));
  }
  WriteFileAtomically(outDir / kPreviewFileName, preview.Finish(endMs));
  return frameCount;
}

}  // namespace tavrin
