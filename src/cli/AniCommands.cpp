#include "cli/AniCommands.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Printing.h"
#include "cli/SharedOptions.h"
#include "common/Path.h"
#include "common/Text.h"
#include "convert/ConversionRun.h"
#include "convert/FrameList.h"
#include "convert/Startup.h"
#include "inspect/AniExtract.h"
#include "inspect/AniInfo.h"
#include "inspect/AniReport.h"
#include "output/AniFormat.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

constexpr std::string_view kInfoHelp =
    "Usage: tavrin-cli info [--cost] [--json] FILE\n"
    "Checks the whole splash.ani FILE and prints what it holds: a header line (frames,\n"
    "time to the last frame in ticks of 1/60 s and in seconds, average rate, file size,\n"
    "flags) and one line per frame: its index, VSync, ticks on screen (until the next\n"
    "frame), rows, stored bytes, kind (key or delta) and the pixels its data sets.\n"
    "Then a warning for each thing that is legal but likely a mistake.\n"
    "\n"
    "With --cost, where the bytes go instead: the header (8 bytes), then one line per\n"
    "frame with its start tick and seconds, its table entry (16 bytes), its data (frame\n"
    "0's compressed block, a later frame's delta stream of 2 bytes a word), the two\n"
    "added, and the running total from the header on, which ends at the file's size;\n"
    "then the ten costliest frames with their share of the file.\n"
    "\n"
    "Options:\n"
    "  --cost      where the bytes go, frame by frame\n"
    "  --json      print the same as one JSON document. Without --cost its keys are\n"
    "              file, fileSize, flags, waitForTerminate, alreadyAllDraw, frameCount,\n"
    "              lastFrameTick, lastFrameSeconds, averageFps, frames (index, vsync,\n"
    "              startTick, ticks, rows, bytes, kind, changedPixels) and warnings.\n"
    "              With --cost: file, fileSize, headerBytes, tableEntryBytes, frameCount,\n"
    "              frames (index, startTick, kind, dataBytes, bytes = tableEntryBytes +\n"
    "              dataBytes, runningTotal) and costliest (index, startTick, bytes),\n"
    "              costliest first, the earlier frame first among equals\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the file is a well-formed splash.ani\n"
    "  64  the command line is wrong\n"
    "  65  the file is malformed (the fault is named on standard error)\n"
    "  66  the file cannot be read\n";

constexpr std::string_view kExtractHelp =
    "Usage: tavrin-cli extract [--last-ticks N] FILE OUTDIR\n"
    "Writes every frame of the splash.ani FILE as the device shows it into the folder\n"
    "OUTDIR (created when missing): frame0000.png, frame0001.png ... (256 pixels wide,\n"
    "the frame's own rows, 5-bit channels widened to 8 bits), and preview.webp, a\n"
    "lossless animated WebP at the file's own timing. Existing files of those names\n"
    "are replaced.\n"
    "\n"
    "Options:\n"
    "  --last-ticks N  hold the last frame N ticks in the preview (default 1)\n"
    "  -h, --help      show this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   every file was written\n"
    "  64  the command line is wrong\n"
    "  65  the file is malformed (nothing is written)\n"
    "  66  the file cannot be read\n"
    "  73  an output file or the folder cannot be written\n";

constexpr std::string_view kReportHelp =
    "Usage: tavrin-cli report FILE OUT.html\n"
    "Checks the whole splash.ani FILE and writes OUT.html, one page complete in itself\n"
    "(it loads nothing from anywhere): the summary info gives, with the bytes of the\n"
    "header, the frame table, the key frame and the delta streams, and the ten costliest\n"
    "frames; a bar chart of each frame's bytes (as info --cost counts them) on a time\n"
    "axis in seconds and ticks; a heat map of how many later frames differ from frame 0\n"
    "at each pixel, which is what their delta streams pay for; and a strip of frame\n"
    "thumbnails at half size with their ticks (every frame, or 60 spread evenly over a\n"
    "longer animation). An existing OUT.html is replaced only once the page is complete.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the page was written\n"
    "  64  the command line is wrong\n"
    "  65  the file is malformed (nothing is written)\n"
    "  66  the file cannot be read\n"
    "  73  the page cannot be written\n";

constexpr std::string_view kListHelp =
    "Usage: tavrin-cli list [--encoding NAME] [--resize] SETTINGS\n"
    "Prints the settings the settings file SETTINGS (splash.ini) gives a conversion and\n"
    "the frames it would convert, in order, with each frame's VSync and size, without\n"
    "converting. Warns when the numbers in the frame names have different widths and\n"
    "so do not go in number order. When the settings or frames need fixing, lists\n"
    "every problem, with hint: lines as a conversion gives them. A frame of a video\n"
    "or an animated image is named by its file and its number in it (clip.mkv:12),\n"
    "its size is the file's as stored.\n"
    "\n"
    "Options:\n"
    "  --encoding NAME  read a settings file without a byte order mark in NAME\n"
    "                   (CP932 for one saved on Japanese Windows), as a conversion does\n"
    "  --resize         check the sizes as with Resize=1, as a conversion does\n"
    "  -h, --help       show this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the frames are listed and a conversion could start\n"
    "  1   the settings file is missing, or the frames or settings need fixing\n"
    "      (every problem is listed on standard error, one per line)\n"
    "  64  the command line is wrong\n";

struct Command {
  std::string_view name;
  std::string_view help;
  // Reads the command's own options from args (after the command's name) and
  // runs it.
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

// Text as a JSON string. Bytes from 0x80 up pass through: names are the
// file system's bytes.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + '"';
}

// An hour of ticks: far beyond any splash, well within the preview's
// millisecond timestamps.
constexpr std::int64_t kMaxLastTicks = kTicksPerSecond * 60 * 60;

// ---- info

void PrintInfoText(AniReader& reader, const AniSummary& s, std::ostream& out) {
  out << reader.Name() << ": " << DescribeSummary(s) << '\n';
  out << "frame   vsync  ticks  rows     bytes  kind   changed\n";
  InspectAni(reader, [&out](const AniFrameInfo& f) {
    out << Format("%5zu %7" PRId32 " %6s %5" PRId32 " %9" PRIu64 "  %-5s %8zu\n", f.Index, f.VSync,
                  f.Ticks ? std::to_string(*f.Ticks).c_str() : "-", f.Rows, f.StoredBytes, f.Key ? "key" : "delta",
                  f.ChangedPixels);
  });
  for (const std::string& w : s.Warnings) out << "warning: " << w << '\n';
}

void PrintInfoJson(AniReader& reader, const AniSummary& s, std::ostream& out) {
  out << "{\n  \"file\": " << JsonString(reader.Name()) << ",\n  \"fileSize\": " << s.FileSize
      << ",\n  \"flags\": " << s.Flags << ",\n  \"waitForTerminate\": " << ((s.Flags & 1) ? "true" : "false")
      << ",\n  \"alreadyAllDraw\": " << ((s.Flags & 2) ? "true" : "false") << ",\n  \"frameCount\": " << s.FrameCount
      << ",\n  \"lastFrameTick\": " << s.LastStartTick
      << ",\n  \"lastFrameSeconds\": " << Format("%.3f", TickToSeconds(s.LastStartTick))
      << ",\n  \"averageFps\": " << (s.AverageFps ? Format("%.4f", *s.AverageFps) : std::string("null"))
      << ",\n  \"frames\": [";
  InspectAni(reader, [&out](const AniFrameInfo& f) {
    out << (f.Index == 0 ? "\n" : ",\n") << "    {\"index\": " << f.Index << ", \"vsync\": " << f.VSync
        << ", \"startTick\": " << f.StartTick
        << ", \"ticks\": " << (f.Ticks ? std::to_string(*f.Ticks) : std::string("null")) << ", \"rows\": " << f.Rows
        << ", \"bytes\": " << f.StoredBytes << ", \"kind\": \"" << (f.Key ? "key" : "delta")
        << "\", \"changedPixels\": " << f.ChangedPixels << "}";
  });
  out << "\n  ],\n  \"warnings\": [";
  for (std::size_t i = 0; i < s.Warnings.size(); ++i) {
    out << (i == 0 ? "\n    " : ",\n    ") << JsonString(s.Warnings[i]);
  }
  out << (s.Warnings.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string Share(std::uint64_t bytes, std::uint64_t fileSize) {
  return Format("%.1f%%", 100.0 * static_cast<double>(bytes) / static_cast<double>(fileSize));
}

void PrintCostText(AniReader& reader, const AniSummary& s, std::ostream& out) {
  const std::uint64_t table = kTableEntrySize * s.FrameCount;
  out << reader.Name() << ": " << s.FrameCount << (s.FrameCount == 1 ? " frame, " : " frames, ") << s.FileSize
      << " bytes: header " << kHeaderSize << ", frame table " << table << " (" << kTableEntrySize
      << " a frame), frame data " << s.FileSize - kHeaderSize - table << '\n';
  out << " frame    tick  seconds  entry      data     bytes     total\n";
  out << Format("%-6s %7s %8s %6s %9s %9zu %9zu\n", "header", "", "", "", "", kHeaderSize, kHeaderSize);
  AniCostTally tally;
  InspectAni(reader, [&](const AniFrameInfo& f) {
    const AniFrameCost c = tally.Add(f);
    out << Format("%6zu %7" PRId64 " %8.3f %6zu %9" PRIu64 " %9" PRIu64 " %9" PRIu64 "\n", c.Index, c.StartTick,
                  TickToSeconds(c.StartTick), kTableEntrySize, c.DataBytes, c.Bytes, c.RunningTotal);
  });
  out << "costliest frames:\n frame    tick     bytes  share\n";
  for (const AniFrameCost& c : tally.Costliest()) {
    out << Format("%6zu %7" PRId64 " %9" PRIu64 "  %s\n", c.Index, c.StartTick, c.Bytes,
                  Share(c.Bytes, s.FileSize).c_str());
  }
}

void PrintCostJson(AniReader& reader, const AniSummary& s, std::ostream& out) {
  out << "{\n  \"file\": " << JsonString(reader.Name()) << ",\n  \"fileSize\": " << s.FileSize
      << ",\n  \"headerBytes\": " << kHeaderSize << ",\n  \"tableEntryBytes\": " << kTableEntrySize
      << ",\n  \"frameCount\": " << s.FrameCount << ",\n  \"frames\": [";
  AniCostTally tally;
  InspectAni(reader, [&](const AniFrameInfo& f) {
    const AniFrameCost c = tally.Add(f);
    out << (c.Index == 0 ? "\n" : ",\n") << "    {\"index\": " << c.Index << ", \"startTick\": " << c.StartTick
        << ", \"kind\": \"" << (f.Key ? "key" : "delta") << "\", \"dataBytes\": " << c.DataBytes
        << ", \"bytes\": " << c.Bytes << ", \"runningTotal\": " << c.RunningTotal << "}";
  });
  out << "\n  ],\n  \"costliest\": [";
  const std::vector<AniFrameCost>& costliest = tally.Costliest();
  for (std::size_t i = 0; i < costliest.size(); ++i) {
    const AniFrameCost& c = costliest[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\"index\": " << c.Index << ", \"startTick\": " << c.StartTick
        << ", \"bytes\": " << c.Bytes << "}";
  }
  out << "\n  ]\n}\n";
}

struct InfoOptions {
  bool help = false;
  bool cost = false;
  bool json = false;
  std::string file;
};

int RunInfo(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  InfoOptions options;
  CommandLine line("tavrin-cli info");
  line.Answer("-h", "--help", options.help);
  line.Flag("", "--cost", options.cost);
  line.Flag("", "--json", options.json);
  line.Operand(kAniOperand, options.file);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp(kInfoHelp, out);
  try {
    AniReader reader{NativePath(options.file)};
    // The whole file is checked before anything is printed, then read again
    // for the table, so nothing per frame is held.
    const AniSummary summary = InspectAni(reader);
    using Printer = void (*)(AniReader&, const AniSummary&, std::ostream&);
    const Printer print = options.cost ? (options.json ? &PrintCostJson : &PrintCostText)
                                       : (options.json ? &PrintInfoJson : &PrintInfoText);
    print(reader, summary, out);
    return kExitOk;
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
}

// ---- extract

struct ExtractOptions {
  bool help = false;
  std::int64_t lastTicks = 1;
  std::string file;
  std::string outDir;
};

int RunExtract(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ExtractOptions options;
  CommandLine line("tavrin-cli extract");
  line.Answer("-h", "--help", options.help);
  line.Value("", "--last-ticks", "a number of ticks", [&options](const std::string& text) {
    std::int64_t ticks = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ticks);
    if (ec != std::errc{} || end != text.data() + text.size() || ticks < 1 || ticks > kMaxLastTicks) {
      return "--last-ticks needs a whole number of ticks from 1 to " + std::to_string(kMaxLastTicks) + ", not '" +
             text + "'";
    }
    options.lastTicks = ticks;
    return std::string();
  });
  line.Operand(kAniOperand, options.file);
  line.Operand("OUTDIR (the folder to write to)", options.outDir);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp(kExtractHelp, out);
  std::optional<AniReader> reader;
  try {
    reader.emplace(NativePath(options.file));
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
  const std::filesystem::path outDir = NativePath(options.outDir);
  try {
    const std::size_t frames = ExtractAni(*reader, outDir, options.lastTicks);
    out << "Wrote " << frames << (frames == 1 ? " frame" : " frames") << " and " << kPreviewFileName << " to "
        << PathUtf8(outDir) << '\n';
    return kExitOk;
  } catch (const std::exception&) {
    return ReportFailure(err, true);
  }
}

// ---- report

struct ReportOptions {
  bool help = false;
  std::string file;
  std::string page;
};

int RunReport(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ReportOptions options;
  CommandLine line("tavrin-cli report");
  line.Answer("-h", "--help", options.help);
  line.Operand(kAniOperand, options.file);
  line.Operand("OUT.html (the page to write)", options.page);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp(kReportHelp, out);
  std::optional<AniReader> reader;
  std::string page;
  try {
    reader.emplace(NativePath(options.file));
    page = RenderAniReport(*reader);
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
  const std::filesystem::path path = NativePath(options.page);
  try {
    WriteFileAtomically(path, std::as_bytes(std::span(page)));
    out << "Wrote " << PathUtf8(path) << " (" << page.size() << " bytes)\n";
    return kExitOk;
  } catch (const std::exception&) {
    return ReportFailure(err, true);
  }
}

// ---- list

struct ListOptions {
  bool help = false;
  bool resize = false;
  std::optional<Charset> encoding;
  std::string settingsPath;
};

int RunList(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ListOptions options;
  CommandLine line("tavrin-cli list");
  line.Answer("-h", "--help", options.help);
  line.Flag("", "--resize", options.resize);
  DeclareEncoding(line, options.encoding);
  line.Operand(kSettingsOperand, options.settingsPath);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp(kListHelp, out);
  const std::string& settingsPath = options.settingsPath;
  if (!SettingsFileFound(settingsPath, err)) return kExitStartupProblems;
  try {
    const FrameListing listing = ListFrames(settingsPath, options.encoding, options.resize);
    const TSplash& s = listing.Settings;
    out << "settings: " << settingsPath << '\n'
        << "  folder          " << (s.BaseDir.empty() ? "." : s.BaseDir) << '\n'
        << "  SourceFileMask  " << s.SourceFileMask << '\n'
        << "  SourceFPS       " << s.SourceFPS << '\n'
        << "  flags           " << HexFlags(s.Flags) << " (" << FlagNames(s.Flags) << ")\n";
    if (s.Resize) out << "  Resize          1\n";
    out << "frame   vsync  size       file\n";
    for (std::size_t i = 0; i < listing.Frames.size(); ++i) {
      const ListedFrame& f = listing.Frames[i];
      out << Format("%5zu %7s  %-9s  ", i, f.VSync ? std::to_string(*f.VSync).c_str() : "-",
                    (std::to_string(f.Width) + " x " + std::to_string(f.Height)).c_str())
          << f.FileName << '\n';
    }
    if (s.DroppedFrames > 0) out << DroppedFramesLine(s.DroppedFrames) << '\n';
    if (!listing.OrderWarning.empty()) out << "warning: " << listing.OrderWarning << '\n';
    if (listing.Problems.empty()) return kExitOk;
    PrintStartupProblems(listing.Problems, listing.Settings, settingsPath, options.encoding, err);
    return kExitStartupProblems;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return kExitStartupProblems;
  }
}

constexpr Command kCommands[] = {
    {"info", kInfoHelp, &RunInfo},
    {"extract", kExtractHelp, &RunExtract},
    {"report", kReportHelp, &RunReport},
    {"list", kListHelp, &RunList},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace

bool IsCommandName(std::string_view arg) { return FindCommand(arg) != nullptr; }

int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return FindCommand(args[0])->run(args.subspan(1), out, err);
}

}  // namespace tavrin
