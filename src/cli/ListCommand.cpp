/*
 * Reads the arguments into ListOptions, has ListFrames work out the settings and frames, and
 * prints them as a settings block and a table. Wrong arguments, --help and a settings file that is
 * not there each end the command before ListFrames runs. The listing and its warnings go to out,
 * the problems and their hints to err. Once there is a listing, it is printed whether or not it
 * has problems, and only the problems decide the exit status.
 */
#include "cli/ListCommand.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Printing.h"
#include "cli/SharedOptions.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "convert/FrameList.h"
#include "inspect/AniInfo.h"

namespace tavrin {
namespace {

// --help, a paragraph a text.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin-cli list [--encoding NAME] [--resize] SETTINGS\n"
    "Prints the settings the settings file SETTINGS (splash.ini) gives a conversion and\n"
    "the frames it would convert, in order, with each frame's VSync and size, without\n"
    "converting. Warns when the numbers in the frame names have different widths and\n"
    "so do not go in number order. When the settings or frames need fixing, lists\n"
    "every problem, with hint: lines as a conversion gives them. A frame of a video\n"
    "or an animated image is named by its file and its number in it (clip.mkv:12),\n"
    "its size is the file's as stored.\n");
constexpr const char* kOptionsHelp = TrNoop(
    "Options:\n"
    "  --encoding NAME  read a settings file without a byte order mark in NAME\n"
    "                   (CP932 for one saved on Japanese Windows), as a conversion does\n"
    "  --resize         check the sizes as with Resize=1, as a conversion does\n"
    "  -h, --help       show this help and exit\n");
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   the frames are listed and a conversion could start\n"
    "  1   the settings file is missing, or the frames or settings need fixing\n"
    "      (every problem is listed on standard error, one per line)\n"
    "  64  the command line is wrong\n");

struct ListOptions {
  bool help = false;
  bool resize = false;
  // Stays empty unless --encoding is given; ListFrames and the hints get the same value, so both
  // speak of the same reading of the file.
  std::optional<Charset> encoding;
  std::string settingsPath;
};

}  // namespace

int RunListCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  ListOptions options;
  CommandLine line("tavrin-cli list");
  // The declarations tie each option to a field of options, which Read fills in, so they come
  // before it.
  line.Answer("-h", "--help", options.help);
  line.Flag("", "--resize", options.resize);
  DeclareEncoding(line, options.encoding);
  line.Operand(Tr(kSettingsOperand), options.settingsPath);
  if (!line.Read(args, err)) return kExitUsage;
  if (options.help) return PrintHelp({kUsageHelp, kOptionsHelp, kExitStatusHelp}, out);
  const std::string& settingsPath = options.settingsPath;
  if (!SettingsFileFound(settingsPath, err)) return kExitStartupProblems;
  try {
    const FrameListing listing = ListFrames(settingsPath, options.encoding, options.resize);
    const TSplash& s = listing.Settings;
    // Values start after 18 columns: two spaces and a caption of 16. Translated captions vary in
    // width, so PadToColumns fills them up; the setting names are not translated and carry literal
    // spaces, SourceFPS (9 letters) taking 7.
    out << FormatText(Tr("settings: %1"), settingsPath) << '\n'
        << "  " << PadToColumns(Tr("folder"), 16) << (s.BaseDir.empty() ? "." : s.BaseDir) << '\n'
        << "  SourceFileMask  " << s.SourceFileMask << '\n'
        << "  SourceFPS       " << s.SourceFPS << '\n'
        << "  " << PadToColumns(Tr("flags"), 16) << HexFlags(s.Flags) << " (" << FlagNames(s.Flags) << ")\n";
    if (s.Resize) out << "  Resize          1\n";
    // The captions line up over the columns below, in every language.
    out << Tr("frame   vsync  size       file") << '\n';
    for (std::size_t i = 0; i < listing.Frames.size(); ++i) {
      const ListedFrame& f = listing.Frames[i];
      // The widths match the caption line: vsync ends at column 13, size starts after 15 columns
      // and file after 26. A size such as 640 x 480 fills its 9 columns exactly; a longer one is
      // not cut but pushes the file name right. The temporary strings live until the statement
      // ends, so their c_str() pointers hold while Format runs.
      out << Format("%5zu %7s  %-9s  ", i, f.VSync ? std::to_string(*f.VSync).c_str() : "-",
                    (std::to_string(f.Width) + " x " + std::to_string(f.Height)).c_str())
          << f.FileName << '\n';
    }
    if (s.DroppedFrames > 0) PrintDroppedFrames(s.DroppedFrames, out);
    if (!listing.OrderWarning.empty()) PrintWarning(out, listing.OrderWarning);
    // Dropped frames and an order warning alone still leave the status at kExitOk.
    if (listing.Problems.empty()) return kExitOk;
    PrintStartupProblems(listing.Problems, listing.Settings, settingsPath, options.encoding, err);
    return kExitStartupProblems;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return kExitStartupProblems;
  }
}

}  // namespace tavrin
