#include "cli/AniCommands.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/Cli.h"
#include "common/Path.h"
#include "convert/FrameList.h"
#include "convert/Startup.h"
#include "inspect/AniExtract.h"
#include "inspect/AniInfo.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

constexpr std::string_view kInfoHelp =
    "Usage: tavrin-cli info [--json] FILE\n"
    "Checks the whole splash.ani FILE and prints what it holds: a header line (frames,\n"
    "time to the last frame in ticks of 1/60 s and in seconds, average rate, file size,\n"
    "flags) and one line per frame: its index, VSync, ticks on screen (until the next\n"
    "frame), rows, stored bytes, kind (key or delta) and the pixels its data sets.\n"
    "Then a warning for each thing that is legal but likely a mistake.\n"
    "\n"
    "Options:\n"
    "  --json      print the same as one JSON document\n"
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
    "  69  this build cannot write PNG or WebP files\n"
    "  73  an output file or the folder cannot be written\n";

constexpr std::string_view kListHelp =
    "Usage: tavrin-cli list SETTINGS\n"
    "Prints the settings the settings file SETTINGS (splash.ini) gives a conversion and\n"
    "the frames it would convert, in order, with each frame's VSync and size, without\n"
    "converting. Warns when the numbers in the frame names have different widths and\n"
    "so do not go in number order.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the frames are listed and a conversion could start\n"
    "  1   the settings file is missing, or the frames or settings need fixing\n"
    "      (every problem is listed on standard error, one per line)\n"
    "  64  the command line is wrong\n";

struct Command {
  std::string_view name;
  std::string_view help;
  std::size_t operands;
  int (*run)(const std::vector<std::string>& operands, const std::vector<std::string>& flags, std::ostream& out,
             std::ostream& err);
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

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// An hour of ticks: far beyond any splash, well within the preview's
// millisecond timestamps.
constexpr std::int64_t kMaxLastTicks = kTicksPerSecond * 60 * 60;

// ---- info

void PrintInfoText(AniReader& reader, const AniSummary& s, std::ostream& out) {
  out << reader.Name() << ": " << s.FrameCount << (s.FrameCount == 1 ? " frame, " : " frames, ") << s.LastStartTick
      << " ticks (" << Format("%.3f", TickToSeconds(s.LastStartTick)) << " s) to the last frame, "
      << (s.AverageFps ? Format("%.2f frames/s", *s.AverageFps) : std::string("no rate")) << " on average, "
      << s.FileSize << " bytes, flags " << HexFlags(s.Flags) << " (" << FlagNames(s.Flags) << ")\n";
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

// Prints the failure being handled and returns its exit status. A file error
// while writing is an output failure; otherwise the input could not be read.
int ReportFailure(std::ostream& err, bool writing) {
  try {
    throw;
  } catch (const AniFormatError& e) {
    PrintError(err, e.what());
    return kExitMalformed;
  } catch (const ExportUnavailableError& e) {
    PrintError(err, std::string(e.what()) + "; info and list work in this build");
    return kExitUnavailable;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return writing ? kExitCannotWrite : kExitCannotRead;
  }
}

int RunInfo(const std::vector<std::string>& operands, const std::vector<std::string>& flags, std::ostream& out,
            std::ostream& err) {
  try {
    AniReader reader{NativePath(operands[0])};
    // The whole file is checked before anything is printed, then read again
    // for the table, so nothing per frame is held.
    const AniSummary summary = InspectAni(reader);
    if (flags.empty()) {
      PrintInfoText(reader, summary, out);
    } else {
      PrintInfoJson(reader, summary, out);
    }
    return kExitOk;
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
}

// ---- extract

int RunExtract(const std::vector<std::string>& operands, const std::vector<std::string>& flags, std::ostream& out,
               std::ostream& err) {
  std::int64_t lastTicks = 1;
  if (!flags.empty()) {
    const std::string& text = flags[0];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lastTicks);
    if (ec != std::errc{} || end != text.data() + text.size() || lastTicks < 1 || lastTicks > kMaxLastTicks) {
      PrintError(err, "--last-ticks needs a whole number of ticks from 1 to " + std::to_string(kMaxLastTicks) +
                          ", not '" + text + "'");
      return kExitUsage;
    }
  }
  std::optional<AniReader> reader;
  try {
    reader.emplace(NativePath(operands[0]));
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
  const std::filesystem::path outDir = NativePath(operands[1]);
  try {
    const std::size_t frames = ExtractAni(*reader, outDir, lastTicks);
    out << "Wrote " << frames << (frames == 1 ? " frame" : " frames") << " and " << kPreviewFileName << " to "
        << PathUtf8(outDir) << '\n';
    return kExitOk;
  } catch (const std::exception&) {
    return ReportFailure(err, true);
  }
}

// ---- list

int RunList(const std::vector<std::string>& operands, const std::vector<std::string>&, std::ostream& out,
            std::ostream& err) {
  const std::string& settingsPath = operands[0];
  if (!SettingsFileExists(settingsPath)) {
    PrintError(err, "settings file not found: " + settingsPath);
    return kExitStartupProblems;
  }
  try {
    const FrameListing listing = ListFrames(settingsPath);
    const TSplash& s = listing.Settings;
    out << "settings: " << settingsPath << '\n'
        << "  folder          " << (s.BaseDir.empty() ? "." : s.BaseDir) << '\n'
        << "  SourceFileMask  " << s.SourceFileMask << '\n'
        << "  SourceFPS       " << s.SourceFPS << '\n'
        << "  flags           " << HexFlags(s.Flags) << " (" << FlagNames(s.Flags) << ")\n";
    out << "frame   vsync  size       file\n";
    for (std::size_t i = 0; i < listing.Frames.size(); ++i) {
      const ListedFrame& f = listing.Frames[i];
      out << Format("%5zu %7s  %-9s  ", i, f.VSync ? std::to_string(*f.VSync).c_str() : "-",
                    (std::to_string(f.Width) + " x " + std::to_string(f.Height)).c_str())
          << f.FileName << '\n';
    }
    if (!listing.OrderWarning.empty()) out << "warning: " << listing.OrderWarning << '\n';
    for (const std::string& line : listing.Problems) err << line << '\n';
    return listing.Problems.empty() ? kExitOk : kExitStartupProblems;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return kExitStartupProblems;
  }
}

// The option that takes a value, if any, is given with its name.
constexpr Command kCommands[] = {
    {"info", kInfoHelp, 1, &RunInfo},
    {"extract", kExtractHelp, 2, &RunExtract},
    {"list", kListHelp, 1, &RunList},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

int UsageError(std::ostream& err, const Command& command, const std::string& message) {
  PrintError(err, message);
  err << "Try 'tavrin-cli " << command.name << " --help' for more information.\n";
  return kExitUsage;
}

}  // namespace

bool IsCommandName(std::string_view arg) { return FindCommand(arg) != nullptr; }

int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const Command& command = *FindCommand(args[0]);
  std::vector<std::string> operands;
  std::vector<std::string> flags;  // info: --json; extract: the value of --last-ticks
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      out << command.help;
      return kExitOk;
    } else if (command.name == "info" && arg == "--json") {
      flags.push_back(arg);
    } else if (command.name == "extract" && (arg == "--last-ticks" || arg.starts_with("--last-ticks="))) {
      if (arg.size() > 12) {
        flags.push_back(arg.substr(13));
      } else if (i + 1 < args.size()) {
        flags.push_back(args[++i]);
      } else {
        return UsageError(err, command, "--last-ticks needs a number of ticks");
      }
    } else {
      return UsageError(err, command, "unknown option '" + arg + "'");
    }
  }
  if (operands.size() < command.operands) {
    return UsageError(err, command,
                      std::string("missing ") + (command.name == "list" ? "SETTINGS (the path of splash.ini)"
                                                 : operands.empty()     ? "FILE (the path of a splash.ani)"
                                                                        : "OUTDIR (the folder to write to)"));
  }
  if (operands.size() > command.operands) {
    return UsageError(err, command, "too many arguments: '" + operands[command.operands] + "'");
  }
  return command.run(operands, flags, out, err);
}

}  // namespace tavrin
