/*
 * Explains start-up problems to the user by looking again at the settings file and the frame
 * files. StartupHints drives it: when there are no frames or no needed frame rate, it first has
 * SettingsFileHint read and parse the settings file, and a file that gave no settings ends the
 * work with that one hint. Otherwise the bytes and the parsed IniFile are shared with the hints on
 * encoding, mask and frame rate, while the hints on frame sizes and unread frames work from the
 * TSplash alone. The splash is read but not changed.
 */
#include "convert/Hints.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>

#include "common/Bytes.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "common/Translate.h"
#include "convert/Startup.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"
#include "sources/PngReader.h"
#include "sources/SourceFormats.h"

namespace tavrin {
namespace {

const std::string kSection = std::string("[") + kSettingsSection + "]";

// What a settings file holds when it is no text (a NUL byte gives it away, except
// in UTF-16 text, which the reader takes), or nothing when it is text.
const char* NonTextContent(std::span<const std::byte> bytes) {
  if (HasPngSignature(bytes)) return TrNoop("a PNG image");
  if (HasByteOrderMark(bytes)) return nullptr;
  if (std::find(bytes.begin(), bytes.end(), std::byte{0}) == bytes.end()) return nullptr;
  // Tested after the search for a NUL byte, so a text file that happens to begin with the letters
  // BM still counts as text.
  if (StartsWith(bytes, "BM")) return TrNoop("a BMP image");
  return TrNoop("binary data");
}

// The one explanation when the settings file gave no settings at all. The
// file's bytes and settings are kept for the other hints.
std::optional<std::string> SettingsFileHint(const std::string& settingsPath, const std::optional<Charset>& encoding,
                                            std::vector<std::byte>& bytes, std::optional<IniFile>& ini) {
  try {
    bytes = ReadWholeFile(NativePath(settingsPath), kSettingsFileLimit);
  } catch (const FileError& e) {
    // The reader's own message becomes the hint. ini stays empty on this path, which is fine
    // because StartupHints returns as soon as it gets a hint from here.
    return FormatText(Tr("no setting was read: %1"), e.what());
  }
  if (const char* content = NonTextContent(bytes)) {
    return FormatText(Tr("%1 holds %2, not the text of a settings file (give the path of splash.ini)"), settingsPath,
                      Tr(content));
  }
  // Set before the section is looked up, so whenever this function returns nothing, ini holds a
  // value. StartupHints relies on that when it dereferences ini.
  ini = IniFile::Parse(bytes, encoding);
  if (!ini->HasSection(kSettingsSection)) {
    return FormatText(Tr("%1 has no section %2, so no setting was read"), settingsPath, kSection);
  }
  return std::nullopt;
}

// Why key gave nothing, when it is missing or empty in the settings file.
std::optional<std::string> UnwrittenKeyHint(const std::optional<std::string>& written, const char* key,
                                            const std::string& settingsPath) {
  // An absent key and a key with an empty value get different messages. When neither applies the
  // result is nothing, and the caller may then take written to hold a non-empty string, as FpsHint
  // does.
  if (!written) return FormatText(Tr("%1 is missing from %2 in %3"), key, kSection, settingsPath);
  if (written->empty()) return FormatText(Tr("%1 has no value in %2 of %3"), key, kSection, settingsPath);
  return std::nullopt;
}

// Where the frames were looked for, for "Image file not found.".
std::string MaskHint(const TSplash& splash, const IniFile& ini, const std::string& settingsPath) {
  const std::optional<std::string> written = ini.ReadString(kSettingsSection, "SourceFileMask");
  if (auto hint = UnwrittenKeyHint(written, "SourceFileMask", settingsPath)) return *hint;

  const std::string& mask = splash.SourceFileMask;
  const std::string maskFolder = BaseDirOf(mask);
  const std::string folder = splash.BaseDir + maskFolder;
  const std::string pattern = "\"" + mask.substr(maskFolder.size()) + "\"";
  std::error_code ec;
  // An empty folder stands for the current one and must skip this test, since is_directory is
  // false for an empty path and the message would name a missing folder. With the error_code
  // overload, a path that cannot be examined counts as not a directory instead of throwing.
  if (!folder.empty() && !std::filesystem::is_directory(NativePath(folder), ec)) {
    return FormatText(Tr("the folder %1 does not exist (searched for %2)"), folder, pattern);
  }
  NameList files;
  // Lists with "*" instead of the mask, to show what the folder does hold; a name in the message
  // helps the user spot a wrong extension or folder.
  ListSourceFiles(folder, "*", files);
  const std::string settingsName = PathUtf8(NativePath(settingsPath).filename());
  std::size_t others = 0;  // the settings file is no frame candidate
  std::string_view example;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i] == settingsName) continue;
    // The count before the increment is 0 just once, so example is the first other file while
    // others goes on counting. example is a view, so files has to live until the message is built.
    if (others++ == 0) example = files[i];
  }
  const std::string where = folder.empty() ? Tr("the current folder") : folder;
  if (others == 0) {
    return FormatText(Tr("no file in %1 matches %2 (the folder holds no other file)"), where, pattern);
  }
  return FormatText(TrN("no file in %1 matches %2 (the folder holds %3 other file, e.g. %4)",
                        "no file in %1 matches %2 (the folder holds %3 other files, e.g. %4)", others),
                    where, pattern, others, example);
}

// Accepts leading spaces, one optional sign and then digits up to the end: " +30" passes, while
// "30fps", "29.97", "30 " and a lone "-" do not. The size of the number is not checked, which lets
// FpsHint tell a number out of range from text that is no whole number.
bool IsDecimalInteger(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the file says instead of a frame rate, for "SourceFPS is zero."; nothing
// when it really says 0.
std::optional<std::string> FpsHint(const IniFile& ini, const std::string& settingsPath) {
  const std::optional<std::string> written = ini.ReadString(kSettingsSection, "SourceFPS");
  if (auto hint = UnwrittenKeyHint(written, "SourceFPS", settingsPath)) return *hint;
  if (ReadProfileInteger(written, 1) == 0) return std::nullopt;  // a zero, written as such
  // StartupHints asks for this hint when the splash's SourceFPS is 0. A value that is all digits
  // and does not read as zero must therefore have been turned down for its size.
  if (IsDecimalInteger(*written)) {
    return FormatText(
        Tr("SourceFPS=%1 is out of range (write the frames per second as a whole number, e.g. SourceFPS=30)"),
        *written);
  }
  return FormatText(
      Tr("SourceFPS=%1 is not a whole number (write the frames per second as a whole number, e.g. SourceFPS=30)"),
      *written);
}

// A settings file kept as bytes that are not UTF-8 most likely needs --encoding.
std::optional<std::string> EncodingHint(const std::string& settingsPath, std::span<const std::byte> bytes) {
  const std::optional<std::string> likely = LikelySettingsEncoding(bytes);
  if (!likely) return std::nullopt;
  // CP932 has its own wording; every other encoding that LikelySettingsEncoding names falls
  // through to the Western one, so a further non-Western result would need a branch here.
  if (*likely == "CP932") {
    return FormatText(Tr("%1 is not UTF-8 text; if it was saved on Japanese Windows, add --encoding %2"), settingsPath,
                      *likely);
  }
  return FormatText(Tr("%1 is not UTF-8 text; if it was saved on Windows with a Western code page, add --encoding %2"),
                    settingsPath, *likely);
}

// What an unread frame file is known to hold, from its first bytes: "" for an
// empty file, a kind of image, or nothing when that is not known (or the file
// cannot be read again).
std::optional<std::string> KnownContent(const std::string& path) {
  constexpr std::size_t kSignatureBytes = 16;  // the longest signature UnreadImageKind looks for fits
  try {
    InputFile file(NativePath(path));
    // An empty string and no value mean different things to the caller: the first is a known fact,
    // that the file has 0 bytes, and gets a hint; the second gets none.
    if (file.Size() == 0) return std::string();
    ReadBuffer head;
    file.ReadInto(head, kSignatureBytes);
    const std::string_view kind = UnreadImageKind(head.Bytes());
    if (kind.empty()) return std::nullopt;
    return std::string(kind);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The hint for files of one known content: the first one and how many more.
std::string UnreadContentHint(const std::string& content, const std::string& first, std::size_t others) {
  // Empty content is KnownContent's mark for a file of 0 bytes, so it needs wording that names no
  // image kind. others counts the files beyond first, and 0 selects the sentence about a single
  // file.
  if (content.empty()) {
    if (others == 0) return FormatText(Tr("%1 is empty (0 bytes), not an image: save the frame again"), first);
    return FormatText(TrN("%1 and %2 more file are empty (0 bytes), not images: save the frames again",
                          "%1 and %2 more files are empty (0 bytes), not images: save the frames again", others),
                      first, others);
  }
  if (others == 0) {
    return FormatText(Tr("%1 holds a %2 image, which this program does not read: save the frame as BMP or PNG"), first,
                      content);
  }
  // The arguments keep the order first, content, others, though the text uses %3 before %2. The
  // numbered placeholders allow a translation its own word order.
  return FormatText(TrN("%1 and %3 more file hold %2 images, which this program does not read: save the frames as "
                        "BMP or PNG",
                        "%1 and %3 more files hold %2 images, which this program does not read: save the frames as "
                        "BMP or PNG",
                        others),
                    first, content, others);
}

}  // namespace

std::optional<std::string> FrameSizeHint(const TSplash& splash, const std::string& settingsPath) {
  if (splash.Resize) return std::nullopt;
  std::vector<TSplashSizeProblem> scalable;
  // Keeps the size problems that Resize=1 would cure, so the hint does not promise help for the
  // others. Widths and heights of zero or less are dropped before ScalesToScreenWidth sees them.
  std::copy_if(splash.SizeProblems.begin(), splash.SizeProblems.end(), std::back_inserter(scalable),
               [](const TSplashSizeProblem& p) {
                 return p.Width > 0 && p.Height > 0 && ScalesToScreenWidth(p.Width, p.Height);
               });
  if (scalable.empty()) return std::nullopt;
  const TSplashSizeProblem& first = scalable.front();
  const std::string name(splash.FileNames[static_cast<std::size_t>(first.Source)]);  // as the problem line names it
  // Cannot wrap below zero, because the empty list has already returned. Three scalable frames
  // give the first by name and 2 others.
  const std::size_t others = scalable.size() - 1;
  if (others == 0) {
    return FormatText(Tr("%1 is %2 x %3 pixels, and the screen takes frames 256 pixels wide and 1 to 192 high: write "
                         "Resize=1 in %4 of %5 to have the frames scaled to 256 pixels wide"),
                      name, first.Width, first.Height, kSection, settingsPath);
  }
  return FormatText(TrN("%1 is %2 x %3 pixels, and %4 more file is not of the screen's size either (256 pixels wide "
                        "and 1 to 192 high): write Resize=1 in %5 of %6 to have the frames scaled to 256 pixels wide",
                        "%1 is %2 x %3 pixels, and %4 more files are not of the screen's size either (256 pixels wide "
                        "and 1 to 192 high): write Resize=1 in %5 of %6 to have the frames scaled to 256 pixels wide",
                        others),
                    name, first.Width, first.Height, others, kSection, settingsPath);
}

// Groups the unreadable files by what they hold, so that many files of one kind make one hint.
// With an empty file a, a file b of another known kind and an empty file c, the groups are a with
// one other, then b with none, and two hints come out in that order.
std::vector<std::string> UnreadFrameHints(const TSplash& splash) {
  struct Group {
    std::string content;
    std::string first;
    std::size_t others = 0;
  };
  std::vector<Group> groups;  // in the order their first files come
  // Sources and FileNames are parallel lists under one index; the loop stops at the end of the
  // shorter one.
  for (std::size_t i = 0; i < splash.Sources.size() && i < splash.FileNames.size(); ++i) {
    if (!splash.Sources[i].Unreadable) continue;
    const std::string path = splash.BaseDir + std::string(splash.FileNames[i]);
    const std::optional<std::string> content = KnownContent(path);
    // A file of unknown content is left out entirely: it makes no hint and is not counted among
    // the others of a group.
    if (!content) continue;
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.content == *content; });
    if (group != groups.end()) {
      ++group->others;
    } else {
      groups.push_back({*content, path});
    }
  }
  std::vector<std::string> hints;
  for (const Group& group : groups) hints.push_back(UnreadContentHint(group.content, group.first, group.others));
  return hints;
}

std::string HintLine(const std::string& hint) { return FormatText(Tr("hint: %1"), hint); }

// Formats whatever count it is given, zero included, so the caller decides whether there is
// anything to report. The advice of 60 or less follows from the tick: at 60 frames per second the
// frames are 1/60 s apart and each can have its own tick, while at 120 two frames compete for each
// one.
std::string DroppedFramesHint(std::int32_t dropped) {
  return FormatText(TrN("%1 frame was not stored: it fell on the same 1/60 s tick as the next one, and the screen "
                        "shows one picture a tick. To store every frame, write SourceFPS=60 or less in %2 (the frames "
                        "are then timed by their number, not by the clips' own times)",
                        "%1 frames were not stored: each fell on the same 1/60 s tick as the next one, and the screen "
                        "shows one picture a tick. To store every frame, write SourceFPS=60 or less in %2 (the frames "
                        "are then timed by their number, not by the clips' own times)",
                        dropped),
                    dropped, kSection);
}

std::vector<std::string> StartupHints(const TSplash& splash, const std::string& settingsPath,
                                      const std::optional<Charset>& encoding) {
  const bool noFrames = splash.FrameCount == 0;
  // A zero rate matters just when the sources need SourceFPS for their timing.
  const bool noRate = splash.SourceFPS == 0 && NeedsSourceFps(splash);
  std::vector<std::byte> bytes;
  std::optional<IniFile> ini;
  // The settings file is read again only for these two problems; without them ini stays empty, and
  // the encoding hint is skipped as well.
  if (noFrames || noRate) {
    if (auto fileHint = SettingsFileHint(settingsPath, encoding, bytes, ini)) return {*fileHint};
  }
  std::vector<std::string> hints;
  // An encoding given by the caller has settled the question, so no other is suggested.
  if (ini && !encoding) {
    if (auto hint = EncodingHint(settingsPath, bytes)) hints.push_back(*hint);
  }
  // In the order of the problem lines: the frames' own, then the settings'.
  if (auto hint = FrameSizeHint(splash, settingsPath)) hints.push_back(*hint);
  for (std::string& hint : UnreadFrameHints(splash)) hints.push_back(std::move(hint));
  // Dereferencing ini is valid here and for the rate below: either flag makes the block above run,
  // and that block returns early unless ini was filled.
  if (noFrames) hints.push_back(MaskHint(splash, *ini, settingsPath));
  if (noRate) {
    if (auto hint = FpsHint(*ini, settingsPath)) hints.push_back(*hint);
  }
  return hints;
}

}  // namespace tavrin
