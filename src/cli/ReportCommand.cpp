/*
 * Renders a splash.ani, compared with an exact one if asked, into a page held in memory, then
 * writes that page to a file. The two halves have their own try blocks because the same kind of
 * exception means a read failure in the first and a write failure in the second. As the page is
 * complete before the output path is touched, an input that is malformed or cannot be read leaves
 * nothing written.
 */
#include "cli/ReportCommand.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Printing.h"
#include "cli/SharedOptions.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "inspect/AniReport.h"
#include "output/AniReader.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

// --help, a paragraph a text.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin-cli report [--exact EXACT] FILE OUT.html\n"
    "Checks the whole splash.ani FILE and writes OUT.html, one page complete in itself\n"
    "(it loads nothing from anywhere): the summary info gives, with the bytes of the\n"
    "header, the frame table, the key frame and the delta streams, and the ten costliest\n"
    "frames; a bar chart of each frame's bytes (as info --cost counts them) on a time\n"
    "axis in seconds and ticks; a heat map of how many later frames differ from frame 0\n"
    "at each pixel, which is what their delta streams pay for; and a strip of frame\n"
    "thumbnails at half size with their ticks (every frame, or 60 spread evenly over a\n"
    "longer animation). With --exact EXACT, the exact conversion of the same frames\n"
    "(Tolerance=0), also what a tolerance lost: the ten worst frames with their PSNR and\n"
    "a heat map of the error at each pixel, summed over the frames. An existing\n"
    "OUT.html is replaced only once the page is complete.\n");
constexpr const char* kOptionsHelp = TrNoop(
    "Options:\n"
    "  --exact EXACT  also what was lost against the exact splash.ani EXACT\n"
    "  -h, --help  show this help and exit\n");
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   the page was written\n"
    "  64  the command line is wrong\n"
    "  65  the file is malformed (nothing is written)\n"
    "  66  the file cannot be read\n"
    "  73  the page cannot be written\n");

struct ReportOptions {
  bool help = false;
  std::string exact;  // empty: none
  std::string file;
  std::string page;
};

}  // namespace

int RunReportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ReportOptions options;
  CommandLine line("tavrin-cli report");
  line.Answer("-h", "--help", options.help);
  // Any value is accepted here, hence the empty string; a wrong path shows only when the file is
  // opened below. The lambda writes into options, which therefore has to outlive line.Read.
  line.Value("", "--exact", Tr("a splash.ani"), [&options](const std::string& value) {
    options.exact = value;
    return std::string();
  });
  line.Operand(Tr(kAniOperand), options.file);
  line.Operand(Tr("OUT.html (the page to write)"), options.page);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp({kUsageHelp, kOptionsHelp, kExitStatusHelp}, out);
  // Filled inside the try, so that a failure to open the file is reported like any other reading
  // error.
  std::optional<AniReader> reader;
  std::string page;
  try {
    reader.emplace(NativePath(options.file));
    std::optional<AniReader> exact;
    if (!options.exact.empty()) exact.emplace(NativePath(options.exact));
    // A null pointer stands for no comparison. The page is a string of its own, so the exact
    // reader can go at the end of this block.
    page = RenderAniReport(*reader, exact ? &*exact : nullptr);
  } catch (const std::exception&) {
    return ReportFailure(err, false);
  }
  const std::filesystem::path path = NativePath(options.page);
  try {
    // The string is written as the bytes it holds, so page.size() in the message below counts
    // bytes, not characters.
    WriteFileAtomically(path, std::as_bytes(std::span(page)));
    out << FormatText(Tr("Wrote %1 (%2 bytes)"), PathUtf8(path), page.size()) << '\n';
    return kExitOk;
  } catch (const std::exception&) {
    return ReportFailure(err, true);
  }
}

}  // namespace tavrin
