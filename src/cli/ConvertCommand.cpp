/*
 * Runs the conversion's command line from its arguments to an exit status. RunConvertCommand reads
 * the options, answers --help and --version, and then either hands over to WatchAndConvert or
 * prepares the frames once and passes them to Convert. The two paths report through observers,
 * CliObserver for each frame and PassPrinter for each pass, while ProgressLine keeps one line on
 * the error stream that has to be cleared before other text is printed there. Options is filled
 * once by the reader and only read afterwards.
 */
#include "cli/ConvertCommand.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Printing.h"
#include "cli/SharedOptions.h"
#include "common/Error.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "convert/ConversionRun.h"
#include "convert/FrameList.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"
#include "convert/ToleranceCost.h"
#include "convert/Watch.h"
#include "encode/Delta.h"
#include "sources/SourceFormats.h"
#include "version/VersionText.h"

namespace tavrin {
namespace {

// --help, a paragraph a text. %1 of the usage is the commands (Cli.h), %1 of
// the frames' paragraph the kinds read (SourceFormats.h): the manual pages,
// made from this help, then name them as the tables do.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin-cli [options] SETTINGS\n"
    "       tavrin-cli %1 ...  (tavrin-cli COMMAND --help tells more)\n"
    "Converts the frames named by the settings file SETTINGS (splash.ini): numbered\n"
    "still images, videos or animated images, into splash.ani in the settings\n"
    "file's folder, and writes the per-frame log beside the settings file (its\n"
    "extension replaced by .log).\n");
// Printed without FormatText, unlike the usage and the frames' paragraph, so a %1 placed here
// would appear as it stands. The limits are written out in the text, so a change in the parsers
// below has to be repeated here.
constexpr const char* kOptionsHelp = TrNoop(
    "Options:\n"
    "  -q, --quiet    no progress line and no completion message (errors are still shown)\n"
    "  -v, --verbose  print each frame's log line on standard output\n"
    "  -j, --jobs N   convert on N threads (default: one per processor; 1: one thread)\n"
    "  --resize       scale every frame to 256 pixels wide, as Resize=1 in the settings does\n"
    "  --max-size BYTES  fail when splash.ani would be larger than BYTES, naming\n"
    "                 the costliest frames (status 4); nothing is replaced\n"
    "  --tolerance N  store a later frame's pixel as unchanged when each of its\n"
    "                 5-bit channels is within N steps of frame 0's (0 to 31;\n"
    "                 0: exact), as Tolerance=N in the settings does; prints the\n"
    "                 bytes saved and the worst frame's PSNR\n"
    "  --fit          with --max-size (or MaxSize=): the least tolerance from\n"
    "                 --tolerance up that brings splash.ani within the size, as\n"
    "                 Fit=1 does (status 4 when even 31 does not)\n"
    "  --watch        convert, then again whenever the settings file or a frame\n"
    "                 changes (once its folder has been quiet for 0.3 s), one line\n"
    "                 per conversion (with -q only the failed ones), encoding only\n"
    "                 the frames that changed; a failed conversion keeps the\n"
    "                 previous files. Ctrl-C ends it.\n"
    "  --encoding NAME  read a settings file without a byte order mark in NAME\n"
    "                 (CP932 for one saved on Japanese Windows); by default UTF-8,\n"
    "                 and on Windows the ANSI code page for text that is not UTF-8\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n");
// These numbers describe the kExit constants returned below, so both have to change together.
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   splash.ani and the log were written\n"
    "  1   the settings file is missing, or the frames or settings need fixing\n"
    "      (every problem is listed on standard error, one per line)\n"
    "  2   the conversion stopped on an error; the previous splash.ani and log are unchanged\n"
    "  3   the log could not replace the previous one, nor could the previous splash.ani\n"
    "      be put back: splash.ani is new, the log the previous one (the error says why)\n"
    "  4   splash.ani would be larger than --max-size; the previous files are unchanged\n"
    "  64  the command line is wrong\n"
    "  128+N  stopped by signal N (1 hang-up, 2 interrupt, 15 terminate): no temporary file\n"
    "      is left; splash.ani and the log are both the previous ones, or both new\n"
    "      (how --watch ends: Ctrl-C gives 130)\n");

// The rest of --help: the settings file and the frames, so that one screen
// teaches everything the tool reads.
constexpr const char* kSettingsHelp = TrNoop(
    "The settings file is text like this (keys and section in any letter case):\n"
    "  [ConvertSetting]\n"
    "  SourceFileMask=frame*.bmp\n"
    "  SourceFPS=30\n"
    "  WaitForTerminate=1\n"
    "  AlreadyAllDraw=0\n"
    "SourceFileMask: the frames, the files in the settings file's folder that\n"
    "  match its * and ? in any letter case (sub/frame*.bmp: in a sub-folder),\n"
    "  played in name order, so give the numbers equal digits (frame001..frame120).\n"
    "SourceFPS: the rate the frames were drawn at, per second; a whole number,\n"
    "  not 0 (hexadecimal after 0x or $). splash.ani counts time in 1/60 s:\n"
    "  frame i is due at tick 60 * i / SourceFPS, rounded down. Without it (or 0),\n"
    "  when every file is a video or an animated image, each frame is due at\n"
    "  tick 60 * t, rounded down, t being its own time, running on from file to\n"
    "  file; of frames on the same tick only the last is kept (the log's last line\n"
    "  says how many were dropped).\n"
    "WaitForTerminate: 1 sets bit 0 of the flags word that begins splash.ani.\n"
    "AlreadyAllDraw: 1 sets bit 1 of that flags word.\n"
    "  The shell reads both flags when it plays the animation; the tool only stores\n"
    "  them. Any whole number but 0 is 1; 0, other text or a missing key is 0.\n"
    "Resize: 1 scales every frame to 256 pixels wide keeping its shape, and keeps\n"
    "  the middle 192 rows of a taller result; 0 (or none) takes frames as they are.\n"
    "Tolerance: 0 to 31, as --tolerance; MaxSize: bytes, as --max-size; Fit: 1\n"
    "  as --fit.\n");
constexpr const char* kFramesHelp = TrNoop(
    "Frames are the files of the kinds this build reads, told apart by their\n"
    "content whatever their name:\n"
    "  %1\n"
    "A still image gives one frame (transparent parts show black), a video or an\n"
    "animated image every frame it holds.\n"
    "Every frame is 256 pixels wide and 1 to 192 high (unless Resize), and no later\n"
    "frame is taller than the first. The log names a video's frame by its file and\n"
    "its number in it, from 0: clip.mkv:12.\n");

// What the command line gave, with defaults for what it did not. The declared options hold
// pointers and references to these fields, so the object must stay where it is until the reading
// is done.
struct Options {
  bool quiet = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
  bool resize = false;
  int jobs = 0;  // 0: one per processor
  bool watch = false;
  std::uint64_t maxBytes = 0;  // 0: no budget
  // Empty when the option is absent, which differs from an explicit 0 asking for exact pixels.
  std::optional<int> tolerance;
  bool fit = false;
  std::optional<Charset> encoding;
  std::string settingsPath;
};

// A thread count from 1 to 1024, written in decimal digits only.
std::optional<int> ParseJobs(const std::string& text) {
  // The length is checked before the conversion, so std::stoi cannot overflow: four digits give at
  // most 9999, which the range check then refuses. "0016" is 16, while "00016", "+4" and "-1" are
  // refused.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int jobs = std::stoi(text);
  if (jobs < 1 || jobs > 1024) return std::nullopt;
  return jobs;
}

// A tolerance from 0 to kToleranceMax, in decimal digits only.
std::optional<int> ParseTolerance(const std::string& text) {
  // Two digits at most, so "07" is 7 but "007" is refused whatever its value.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int tolerance = std::stoi(text);
  if (tolerance > kToleranceMax) return std::nullopt;
  return tolerance;
}

// A byte count from 1 up, in decimal digits only.
std::optional<std::uint64_t> ParseByteCount(const std::string& text) {
  // Eighteen digits stay below 10^18, well inside 64 bits, so std::stoull cannot throw for range.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const std::uint64_t bytes = std::stoull(text);
  // Zero is refused because maxBytes uses it to mean that no budget was given.
  if (bytes == 0) return std::nullopt;
  return bytes;
}

// Binds each option to its field. The returned reader refers to options through pointers and
// lambda captures, so it must not outlive it. A refused value leaves its field unchanged and
// returns the text to print; of a repeated option the last value counts, so "-j 2 -j 4" gives 4.
CommandLine ConversionCommandLine(Options& options) {
  CommandLine line{std::string(kProgram)};
  line.Flag("-q", "--quiet", options.quiet);
  line.Flag("-v", "--verbose", options.verbose);
  line.Flag("", "--resize", options.resize);
  line.Answer("-h", "--help", options.help);
  line.Answer("-V", "--version", options.version);
  line.Value("-j", "--jobs", Tr("a number of threads"), [&options](const std::string& value) {
    const std::optional<int> jobs = ParseJobs(value);
    if (!jobs) return FormatText(Tr("invalid number of threads '%1' (1 to 1024)"), value);
    options.jobs = *jobs;
    return std::string();
  });
  line.Value("", "--max-size", Tr("a number of bytes"), [&options](const std::string& value) {
    const std::optional<std::uint64_t> bytes = ParseByteCount(value);
    if (!bytes) return FormatText(Tr("invalid number of bytes '%1' (1 or more)"), value);
    options.maxBytes = *bytes;
    return std::string();
  });
  line.Value("", "--tolerance", Tr("a tolerance"), [&options](const std::string& value) {
    const std::optional<int> tolerance = ParseTolerance(value);
    if (!tolerance) return FormatText(Tr("invalid tolerance '%1' (0 to %2)"), value, kToleranceMax);
    options.tolerance = *tolerance;
    return std::string();
  });
  line.Flag("", "--fit", options.fit);
  line.Flag("", "--watch", options.watch);
  DeclareEncoding(line, options.encoding);
  line.Operand(Tr(kSettingsOperand), options.settingsPath);
  return line;
}

// A CRLF-separated message as lines for the terminal.
std::string WithUnixLineBreaks(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only in front of an LF: "a\r\nb" becomes "a\nb", while a lone CR is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

// "Frame 3 of 40, 12.5 frames/s, 3 s left", rewritten in place after each frame.
class ProgressLine {
 public:
  // The clock starts here, so the rate also covers the time the run needs to set itself up.
  ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown), start_(Clock::now()) {}

  // Redrawn at most every tenth of a second, and for the first and last frames.
  void Update(int done, int total) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    // The first and last frames pass whatever the time, so a short run still shows its beginning
    // and its final count.
    if (done != 1 && done != total && now - shownAt_ < std::chrono::milliseconds(100)) return;
    shownAt_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // An average since the start, not the speed of the latest frames. With 40 of 100 frames done
    // after 2 s the rate is 20 and 60 / 20 = 3 s are left. A rate of 0, when no time has passed on
    // the clock, selects the shorter text and avoids a division by zero.
    const double rate = seconds > 0 ? done / seconds : 0;
    if (rate > 0) {
      Show(FormatText(Tr("Frame %1 of %2, %3 frames/s, %4 s left"), done, total, Format("%.1f", rate),
                      Format("%.0f", (total - done) / rate)));
    } else {
      Show(FormatText(Tr("Frame %1 of %2"), done, total));
    }
  }

  // Removes the line, so what follows starts on a clean one.
  void Clear() {
    // Showing an empty text blanks the old one and sets width_ to 0, so a second call writes
    // nothing.
    if (shown_ && width_ > 0) Show("");
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Overwrites the previous text and pads with blanks where that was longer: after 30 columns a
  // text of 26 gets 4 blanks. The comparison comes before the subtraction because the widths are
  // unsigned. The closing carriage return puts the cursor back at the start, where the next output
  // begins.
  void Show(const std::string& text) {
    // Width is counted in terminal columns, since a translated text can take more bytes than
    // columns.
    const std::size_t width = TerminalColumns(text);
    err_ << '\r' << text << std::string(width_ > width ? width_ - width : 0, ' ') << '\r' << std::flush;
    width_ = width;
  }

  std::ostream& err_;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point shownAt_;
  std::size_t width_ = 0;
};

// The run as seen on a terminal: log lines on request, the progress line.
class CliObserver : public RunObserver {
 public:
  // Keeps references only, so options, stream and progress line must outlive the observer.
  CliObserver(const Options& options, std::ostream& out, ProgressLine& progress)
      : options_(options), out_(out), progress_(progress) {}

  void FrameFinished(const FinishedFrame& frame) override {
    // Flushed per line, so a reader at the end of a pipe sees each frame as it finishes.
    if (options_.verbose) out_ << frame.logLine << '\n' << std::flush;
    // The index counts from 0 and the display from 1: index 39 of 40 frames shows 40 of 40, which
    // also triggers the last redraw.
    progress_.Update(frame.index + 1, frame.frameCount);
  }

  void FitRestarted(int tolerance) override {
    if (options_.verbose) out_ << FitRestartLine(tolerance) << '\n' << std::flush;
  }

 private:
  const Options& options_;
  std::ostream& out_;
  ProgressLine& progress_;
};

// Runs one prepared conversion and turns its outcome into an exit status. Results go to out and
// errors to err, and each path clears the progress line before it prints, so that no message
// shares a line with its remains.
int Convert(const Options& options, TSplash& splash, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  ProgressLine progress(err, errIsTerminal && !options.quiet);
  CliObserver observer(options, out, progress);
  try {
    // Constructed inside the try block, so a failure to set up the run is reported like one during
    // it.
    ConversionRun run(splash, options.settingsPath, {.jobs = options.jobs, .maxBytes = options.maxBytes});
    run.Run(&observer);
    progress.Clear();
    if (!options.quiet && splash.DroppedFrames > 0) PrintDroppedFrames(splash.DroppedFrames, out);
    if (!options.quiet) out << WithUnixLineBreaks(run.CompletionMessage()) << '\n';
    run.TakeReplaced().Remove();  // after the report: the new pair is in place
  } catch (const PartlyReplacedError& e) {
    progress.Clear();
    PrintError(err, e.what());
    return kExitLogNotReplaced;
  } catch (const OverBudgetError& e) {
    progress.Clear();
    PrintError(err, e.what());
    return kExitOverBudget;
  } catch (const std::exception& e) {
    // The general handler stands last because the first one that matches is taken; placed earlier,
    // it could hide the two outcomes that have a status of their own.
    progress.Clear();
    PrintError(err, e.what());
    return kExitRunFailed;
  }
  return kExitOk;
}

// One line per pass: what was written, or what stopped it.
class PassPrinter : public WatchObserver {
 public:
  PassPrinter(const Options& options, std::ostream& out, std::ostream& err) : options_(options), out_(out), err_(err) {}

  // Successful passes go to out and fall silent with --quiet; failed ones go to err regardless.
  void PassFinished(const PassReport& report) override {
    // Always three decimals, so 0.41 s prints as 0.410.
    const std::string took = Format("%.3f", report.seconds);
    if (report.ok) {
      if (options_.quiet) return;
      out_ << DoneLine(report, took) << '\n';
      if (!report.cost.empty()) out_ << WithUnixLineBreaks(report.cost) << '\n';
      out_ << std::flush;
      return;
    }
    // Without a problem list the pass stopped on a single error, which fits on the same line.
    // Otherwise the line gives the number of problems, and the problems and hints follow below it.
    if (report.problems.empty()) {
      err_ << FormatText(Tr("pass %1 failed (%2 s), the previous files are kept: %3"), report.number, took,
                         report.error)
           << '\n';
    } else {
      // TrN chooses the wording by the count: 1 gives "problem", 3 gives "problems".
      err_ << FormatText(TrN("pass %1 failed (%2 s), the previous files are kept: %3 problem",
                             "pass %1 failed (%2 s), the previous files are kept: %3 problems", report.problems.size()),
                         report.number, took, report.problems.size())
           << '\n';
      for (const std::string& line : report.problems) err_ << line << '\n';
      PrintHints(report.hints, err_);
    }
    // Flushed because the next output may be a long wait away, until something changes again.
    err_ << std::flush;
  }

 private:
  // Builds the line of a successful pass, such as "pass 2: 40 frames (1 encoded), 51234 bytes,
  // 0.120 s". Singular or plural follows the number of frames, not the number encoded.
  static std::string DoneLine(const PassReport& report, const std::string& took) {
    if (report.afresh.empty()) {
      return FormatText(
          TrN("pass %1: %2 frame (%3 encoded), %4 bytes, %5 s", "pass %1: %2 frames (%3 encoded), %4 bytes, %5 s",
              static_cast<unsigned long>(report.frames)),
          report.number, report.frames, report.encoded, report.bytes, took);
    }
    // With afresh as %4 the bytes and seconds move on to %5 and %6, so the two texts need their
    // own argument lists.
    return FormatText(
        TrN("pass %1: %2 frame (%3 encoded: %4), %5 bytes, %6 s", "pass %1: %2 frames (%3 encoded: %4), %5 bytes, %6 s",
            static_cast<unsigned long>(report.frames)),
        report.number, report.frames, report.encoded, report.afresh, report.bytes, took);
  }

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
};

// Converts on every change until the process is interrupted (its signal
// handler removes any temporary and ends it), or the folder cannot be watched.
int WatchAndConvert(const Options& options, std::ostream& out, std::ostream& err) {
  // Declared before the watch that reports to it, so it is destroyed after it.
  PassPrinter printer(options, out, err);
  try {
    Watch watch({.settingsPath = options.settingsPath,
                 .encoding = options.encoding,
                 .resize = options.resize,
                 .tolerance = options.tolerance,
                 .fit = options.fit,
                 .run = {.jobs = options.jobs, .maxBytes = options.maxBytes}},
                printer);
    // Blocks for as long as the watching lasts. Failed passes arrive at the printer; an exception
    // that comes out of here ends the command.
    watch.Run();
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return kExitRunFailed;
  }
  return kExitOk;
}

}  // namespace

// The order of the steps matters: help and version are answered before the settings path is looked
// at, because with them the operand is not read and the path is still empty. When both are given,
// help wins.
int RunConvertCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  Options options;
  // Read has already printed what is wrong, so only the status is left to return.
  if (!ConversionCommandLine(options).Read(args, err)) return kExitUsage;
  if (options.help) {
    return PrintTranslatedHelp({FormatText(Tr(kUsageHelp), CommandNames()), Tr(kOptionsHelp), Tr(kExitStatusHelp),
                                Tr(kSettingsHelp), FormatText(Tr(kFramesHelp), ReadableFormats())},
                               out);
  }
  if (options.version) {
    out << VersionText(kProgram);
    return kExitOk;
  }
  if (!SettingsFileFound(options.settingsPath, err)) return kExitStartupProblems;
  // Branches off before PrepareRun: the watch receives the raw options instead of prepared frames.
  if (options.watch) return WatchAndConvert(options, out, err);

  TSplash splash;
  try {
    const std::vector<std::string> problems = PrepareRun(splash, options.settingsPath,
                                                         {.unloadable = UnloadableFrames::List,
                                                          .encoding = options.encoding,
                                                          .resize = options.resize,
                                                          .tolerance = options.tolerance,
                                                          .maxSize = MaxSizeOption(options.maxBytes),
                                                          .fit = options.fit});
    // Problems come back as a list, so the user sees them together instead of one per attempt.
    if (!problems.empty()) {
      PrintStartupProblems(problems, splash, options.settingsPath, options.encoding, err);
      return kExitStartupProblems;
    }
    // A warning only: it is printed and the conversion goes on.
    const std::string orderWarning = NumberOrderWarning(splash);
    if (!orderWarning.empty()) PrintWarning(err, orderWarning);
  } catch (const std::exception& e) {
    // An exception while preparing counts as a start-up problem, which gives it a different status
    // from one thrown inside Convert.
    PrintError(err, e.what());
    return kExitStartupProblems;
  }
  return Convert(options, splash, out, err, errIsTerminal);
}

}  // namespace tavrin
