/*
 * Prints a report on one splash.ani, as text or as JSON, about either its frames or where its
 * bytes go. A first InspectAni pass yields the summary; the chosen printer then runs a second pass
 * over the same reader and writes a row per frame from the callback. A comparison with an exact
 * file, when asked for, is finished before printing starts. The cost JSON is built by several
 * functions in turn: PrintCostJson leaves the document open, PrintLossJson may add a member, and
 * RunInfoCommand closes it.
 */
#include "cli/InfoCommand.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Printing.h"
#include "cli/SharedOptions.h"
#include "common/Path.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "inspect/AniInfo.h"
#include "inspect/AniLoss.h"
#include "output/AniFormat.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

// --help, a paragraph a text.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin-cli info [--cost [--exact EXACT]] [--json] FILE\n"
    "Checks the whole splash.ani FILE and prints what it holds: a header line (frames,\n"
    "time to the last frame in ticks of 1/60 s and in seconds, average rate, file size,\n"
    "flags) and one line per frame: its index, VSync, ticks on screen (until the next\n"
    "frame), rows, stored bytes, kind (key or delta) and the pixels its data sets.\n"
    "Then a warning for each thing that is legal but likely a mistake.\n");
// The sizes 8 and 16 and the ten worst frames repeat kHeaderSize, kTableEntrySize and
// kWorstFramesShown, so this text has to follow when one of them changes.
constexpr const char* kCostHelp = TrNoop(
    "With --cost, where the bytes go instead: the header (8 bytes), then one line per\n"
    "frame with its start tick and seconds, its table entry (16 bytes), its data (frame\n"
    "0's compressed block, a later frame's delta stream of 2 bytes a word), the two\n"
    "added, and the running total from the header on, which ends at the file's size;\n"
    "then the ten costliest frames with their share of the file. With --exact EXACT,\n"
    "the exact conversion of the same frames (Tolerance=0), what a tolerance lost:\n"
    "the lossy frames' count and the ten worst frames with their PSNR against EXACT\n"
    "and the pixels that show another colour.\n");
// The key lists describe what PrintInfoJson, PrintCostJson and PrintLossJson write, in the same
// order; a key added or renamed there has to be changed here too.
constexpr const char* kOptionsHelp = TrNoop(
    "Options:\n"
    "  --cost      where the bytes go, frame by frame\n"
    "  --exact EXACT  with --cost: what was lost against the exact splash.ani EXACT\n"
    "  --json      print the same as one JSON document. Without --cost its keys are\n"
    "              file, fileSize, flags, waitForTerminate, alreadyAllDraw, frameCount,\n"
    "              lastFrameTick, lastFrameSeconds, averageFps, frames (index, vsync,\n"
    "              startTick, ticks, rows, bytes, kind, changedPixels) and warnings.\n"
    "              With --cost: file, fileSize, headerBytes, tableEntryBytes, frameCount,\n"
    "              frames (index, startTick, kind, dataBytes, bytes = tableEntryBytes +\n"
    "              dataBytes, runningTotal) and costliest (index, startTick, bytes),\n"
    "              costliest first, the earlier frame first among equals; with\n"
    "              --exact also loss (exactFile, lossyFrames, worst: index,\n"
    "              startTick, psnr, pixels), worst first\n"
    "  -h, --help  show this help and exit\n");
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   the file is a well-formed splash.ani\n"
    "  64  the command line is wrong\n"
    "  65  the file is malformed (the fault is named on standard error)\n"
    "  66  the file cannot be read\n");

// Text as a JSON string. Bytes from 0x80 up pass through: names are the
// file system's bytes.
std::string JsonString(std::string_view text) {
  // The result carries its own quotes, so callers insert it as it is. For example, a"b becomes
  // "a\"b" with both outer quotes included.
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

// The summary must come from an earlier pass over the same reader: the header line is printed
// before the frames are read again, and the warnings follow the table.
void PrintInfoText(AniReader& reader, const AniSummary& s, std::ostream& out) {
  out << reader.Name() << ": " << DescribeSummary(s) << '\n';
  // The captions line up over the columns below, in every language.
  out << Tr("frame   vsync  ticks  rows     bytes  kind   changed") << '\n';
  // Padded by display columns, since a printf width counts bytes and would misalign translated
  // words. Done once here rather than for each frame.
  const std::string key = PadToColumns(Tr("key"), 5);
  const std::string delta = PadToColumns(Tr("delta"), 5);
  InspectAni(reader, [&](const AniFrameInfo& f) {
    // A frame without Ticks shows "-". The string from to_string is a temporary that lives until
    // the end of this statement, so its c_str() stays valid for the call but could not be stored
    // in a pointer beforehand.
    out << Format("%5zu %7" PRId32 " %6s %5" PRId32 " %9" PRIu64 "  %s %8zu\n", f.Index, f.VSync,
                  f.Ticks ? std::to_string(*f.Ticks).c_str() : "-", f.Rows, f.StoredBytes,
                  (f.Key ? key : delta).c_str(), f.ChangedPixels);
  });
  for (const std::string& w : s.Warnings) PrintWarning(out, w);
}

// Writes a complete document, closing brace included, unlike PrintCostJson. Bits 0 and 1 of the
// flags are also given as booleans, so flags 3 sets both; a missing average rate becomes null.
void PrintInfoJson(AniReader& reader, const AniSummary& s, std::ostream& out) {
  out << "{\n  \"file\": " << JsonString(reader.Name()) << ",\n  \"fileSize\": " << s.FileSize
      << ",\n  \"flags\": " << s.Flags << ",\n  \"waitForTerminate\": " << ((s.Flags & 1) ? "true" : "false")
      << ",\n  \"alreadyAllDraw\": " << ((s.Flags & 2) ? "true" : "false") << ",\n  \"frameCount\": " << s.FrameCount
      << ",\n  \"lastFrameTick\": " << s.LastStartTick
      << ",\n  \"lastFrameSeconds\": " << Format("%.3f", TickToSeconds(s.LastStartTick))
      << ",\n  \"averageFps\": " << (s.AverageFps ? Format("%.4f", *s.AverageFps) : std::string("null"))
      << ",\n  \"frames\": [";
  InspectAni(reader, [&out](const AniFrameInfo& f) {
    // The separator goes before each element but the first, which leaves no trailing comma. This
    // relies on the pass starting with index 0.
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
  // Without warnings the bracket closes on the same line, giving []; otherwise it goes on a line
  // of its own after the last entry.
  out << (s.Warnings.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// Divides as double, because integer division would drop the fraction: 512 of 2048 bytes gives
// "25.0%". fileSize must not be 0.
std::string Share(std::uint64_t bytes, std::uint64_t fileSize) {
  return Format("%.1f%%", 100.0 * static_cast<double>(bytes) / static_cast<double>(fileSize));
}

void PrintCostText(AniReader& reader, const AniSummary& s, std::ostream& out) {
  // With 16-byte entries, 100 frames take 1600 bytes; in a file of 50000 bytes that leaves 50000 -
  // 8 - 1600 = 48392 for frame data. The subtraction below is unsigned, so the file must be at
  // least as long as its header and table together.
  const std::uint64_t table = kTableEntrySize * s.FrameCount;
  out << FormatText(TrN("%1: %2 frame, %3 bytes: header %4, frame table %5 (%6 a frame), frame data %7",
                        "%1: %2 frames, %3 bytes: header %4, frame table %5 (%6 a frame), frame data %7",
                        static_cast<unsigned long>(s.FrameCount)),
                    reader.Name(), s.FrameCount, s.FileSize, kHeaderSize, table, kTableEntrySize,
                    s.FileSize - kHeaderSize - table)
      << '\n';
  // The captions line up over the columns below, in every language.
  out << Tr(" frame    tick  seconds  entry      data     bytes     total") << '\n';
  // "header" spans the columns it leaves empty, from frame to data.
  out << PadToColumns(Tr("header"), 40) << Format(" %9zu %9zu\n", kHeaderSize, kHeaderSize);
  // Collects the running total and the costliest frames during the one pass, so frames have to be
  // added in file order. With a first frame of 1000 data bytes, its cost is 16 + 1000 = 1016 and
  // the total, which starts from the 8-byte header, is 1024.
  AniCostTally tally;
  InspectAni(reader, [&](const AniFrameInfo& f) {
    const AniFrameCost c = tally.Add(f);
    // The widths and blanks up to the data column add up to 6+1+7+1+8+1+6+1+9 = 40, the width the
    // header row above is padded to. Change them together.
    out << Format("%6zu %7" PRId64 " %8.3f %6zu %9" PRIu64 " %9" PRIu64 " %9" PRIu64 "\n", c.Index, c.StartTick,
                  TickToSeconds(c.StartTick), kTableEntrySize, c.DataBytes, c.Bytes, c.RunningTotal);
  });
  out << Tr("costliest frames:") << '\n' << Tr(" frame    tick     bytes  share") << '\n';
  // Read only after the pass has ended, since a later frame could still displace an earlier one
  // from the list.
  for (const AniFrameCost& c : tally.Costliest()) {
    out << Format("%6zu %7" PRId64 " %9" PRIu64 "  %s\n", c.Index, c.StartTick, c.Bytes,
                  Share(c.Bytes, s.FileSize).c_str());
  }
}

// An upper limit handed to CompareWithExact; the printers show as many frames as the result holds.
constexpr std::size_t kWorstFramesShown = 10;

// Prints the worst frames in the order they come in, without sorting. The count in the first line
// covers the lossy frames, not just the rows shown.
void PrintLossText(const AniLoss& loss, const std::string& exactName, std::ostream& out) {
  out << FormatText(TrN("against %1: %2 frame lossy; the worst:", "against %1: %2 frames lossy; the worst:",
                        static_cast<unsigned long>(loss.LossyFrames)),
                    exactName, loss.LossyFrames)
      << '\n'
      << Tr(" frame    tick     PSNR    pixels") << '\n';
  for (const FrameLossInfo& f : loss.Worst) {
    out << Format("%6zu %7" PRId64 " %5.1f dB %9zu\n", f.Index, f.StartTick, f.Psnr, f.Pixels);
  }
}

// Continues the object PrintCostJson left open, hence the leading comma, and closes only its own
// member. It cannot be called by itself or before PrintCostJson.
void PrintLossJson(const AniLoss& loss, const std::string& exactName, std::ostream& out) {
  out << ",\n  \"loss\": {\"exactFile\": " << JsonString(exactName) << ", \"lossyFrames\": " << loss.LossyFrames
      << ", \"worst\": [";
  for (std::size_t i = 0; i < loss.Worst.size(); ++i) {
    const FrameLossInfo& f = loss.Worst[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\"index\": " << f.Index << ", \"startTick\": " << f.StartTick
        << ", \"psnr\": " << Format("%.2f", f.Psnr) << ", \"pixels\": " << f.Pixels << "}";
  }
  out << "\n  ]}";
}

// Ends after the costliest array without closing the outer object, so that a loss member can
// follow. The caller has to write the final brace.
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
  // The order is kept as the tally gives it, because the help promises costliest first. The comma
  // below depends on the position i, as the frame indexes here are not in sequence.
  const std::vector<AniFrameCost>& costliest = tally.Costliest();
  for (std::size_t i = 0; i < costliest.size(); ++i) {
    const AniFrameCost& c = costliest[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\"index\": " << c.Index << ", \"startTick\": " << c.StartTick
        << ", \"bytes\": " << c.Bytes << "}";
  }
  out << "\n  ]";
}

struct InfoOptions {
  bool help = false;
  bool cost = false;
  std::string exact;  // empty: none
  bool json = false;
  std::string file;
};

}  // namespace

// Options are checked first, then files are opened. Failures while reading either file arrive as
// exceptions and end in the one handler at the bottom.
int RunInfoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  InfoOptions options;
  CommandLine line("tavrin-cli info");
  line.Answer("-h", "--help", options.help);
  line.Flag("", "--cost", options.cost);
  line.Flag("", "--json", options.json);
  line.Value("", "--exact", Tr("a splash.ani"), [&options](const std::string& value) {
    // Any value is accepted here; whether the file can be read shows when it is opened below.
    options.exact = value;
    return std::string();
  });
  line.Operand(Tr(kAniOperand), options.file);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp({kUsageHelp, kCostHelp, kOptionsHelp, kExitStatusHelp}, out);
  // A comparison is printed only as part of the cost report, so --exact alone is refused as a
  // usage error instead of being ignored.
  if (!options.exact.empty() && !options.cost) {
    PrintError(err, FormatText(Tr("option '%1' goes with '%2'"), "--exact", "--cost"));
    err << FormatText(Tr("Try '%1 --help' for more information."), "tavrin-cli info") << '\n';
    return kExitUsage;
  }
  try {
    AniReader reader{NativePath(options.file)};
    // The whole file is checked before anything is printed, then read again
    // for the table, so nothing per frame is held.
    const AniSummary summary = InspectAni(reader);
    if (!options.cost) {
      (options.json ? &PrintInfoJson : &PrintInfoText)(reader, summary, out);
      return kExitOk;
    }
    std::optional<AniLoss> loss;
    // Declared outside the if because its name is still needed when the loss is printed.
    std::optional<AniReader> exact;
    if (!options.exact.empty()) {
      exact.emplace(NativePath(options.exact));
      // Compared before the cost report is printed, so an exact file that cannot be read or
      // compared fails the command without leaving half a report on out.
      loss = CompareWithExact(reader, *exact, kWorstFramesShown);
    }
    (options.json ? &PrintCostJson : &PrintCostText)(reader, summary, out);
    if (loss) (options.json ? &PrintLossJson : &PrintLossText)(*loss, exact->Name(), out);
    // Closes the object PrintCostJson opened, whether or not a loss member was added.
    if (options.json) out << "\n}\n";
    return kExitOk;
  } catch (const std::exception&) {
    // Called inside the handler because it is passed no exception: only here is the caught one
    // still current.
    return ReportFailure(err, false);
  }
}

}  // namespace tavrin
