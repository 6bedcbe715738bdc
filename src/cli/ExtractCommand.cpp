/*
 * Turns the command line into one extraction: the arguments fill an options struct, the input is
 * opened, and ExtractAni then writes the frames and the preview. A usage error or a help request
 * ends the run before any file is opened. The options are filled through references while Read
 * runs, so they are declared before the CommandLine and looked at only after it.
 */
#include "cli/ExtractCommand.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Printing.h"
#include "cli/SharedOptions.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "inspect/AniExtract.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

// --help, a paragraph a text.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin-cli extract [--last-ticks N] FILE OUTDIR\n"
    "Writes every frame of the splash.ani FILE as the device shows it into the folder\n"
    "OUTDIR (created when missing): frame0000.png, frame0001.png ... (256 pixels wide,\n"
    "the frame's own rows, 5-bit channels widened to 8 bits), and preview.webp, a\n"
    "lossless animated WebP at the file's own timing. Existing files of those names\n"
    "are replaced.\n");
constexpr const char* kOptionsHelp = TrNoop(
    "Options:\n"
    "  --last-ticks N  hold the last frame N ticks in the preview (default 1)\n"
    "  -h, --help      show this help and exit\n");
// The numbers are written out by hand and have to stay equal to the constants in ExitStatus.h.
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   every file was written\n"
    "  64  the command line is wrong\n"
    "  65  the file is malformed (nothing is written)\n"
    "  66  the file cannot be read\n"
    "  73  an output file or the folder cannot be written\n");

// An hour of ticks: far beyond any splash, well within the preview's
// millisecond timestamps.
constexpr std::int64_t kMaxLastTicks = kTicksPerSecond * 60 * 60;

struct ExtractOptions {
  bool help = false;
  // The default is also quoted in the --last-ticks help text; change both together.
  std::int64_t lastTicks = 1;
  std::string file;
  std::string outDir;
};

}  // namespace

int RunExtractCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ExtractOptions options;
  CommandLine line("tavrin-cli extract");
  line.Answer("-h", "--help", options.help);
  line.Value("", "--last-ticks", Tr("a number of ticks"), [&options](const std::string& text) {
    std::int64_t ticks = 0;
    // from_chars takes no leading blank or plus sign and reports overflow through ec. It stops at
    // the first character it cannot use, so "12x" gives 12 with end on the x, and the comparison
    // with the text's end turns it down. "-5" parses whole and fails the range check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ticks);
    if (ec != std::errc{} || end != text.data() + text.size() || ticks < 1 || ticks > kMaxLastTicks) {
      return FormatText(Tr("--last-ticks needs a whole number of ticks from 1 to %1, not '%2'"), kMaxLastTicks, text);
    }
    options.lastTicks = ticks;
    return std::string();
  });
  line.Operand(Tr(kAniOperand), options.file);
  line.Operand(Tr("OUTDIR (the folder to write to)"), options.outDir);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp({kUsageHelp, kOptionsHelp, kExitStatusHelp}, out);
  // Optional, so that opening has a try block of its own while the reader lives on for the
  // extraction below.
  std::optional<AniReader> reader;
  try {
    reader.emplace(NativePath(options.file));
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
  const std::filesystem::path outDir = NativePath(options.outDir);
  try {
    const std::size_t frames = ExtractAni(*reader, outDir, options.lastTicks);
    out << FormatText(
               TrN("Wrote %1 frame and %2 to %3", "Wrote %1 frames and %2 to %3", static_cast<unsigned long>(frames)),
               frames, kPreviewFileName, PathUtf8(outDir))
        << '\n';
    return kExitOk;
  } catch (const std::exception&) {
    // True here, false when opening failed: by now the failure may come from writing the output as
    // well as from reading.
    return ReportFailure(err, true);
  }
}

}  // namespace tavrin
