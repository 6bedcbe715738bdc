#include "convert/FrameList.h"

#include <algorithm>
#include <string_view>

#include "common/AsciiCase.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "convert/Startup.h"
#include "settings/SourceList.h"

namespace tavrin {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits or of other characters that starts at `at`.
std::string_view TokenAt(std::string_view name, std::size_t at) {
  const bool digits = IsDigit(name[at]);
  std::size_t end = at;
  while (end < name.size() && IsDigit(name[end]) == digits) ++end;
  return name.substr(at, end - at);
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// <0, 0, >0 as the number a is below, equal to or above b, for any length.
int CompareNumbers(std::string_view a, std::string_view b) {
  a = WithoutLeadingZeros(a);
  b = WithoutLeadingZeros(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// Whether `later` comes after `earlier` in the list but carries the smaller
// number where the two names first differ, in numbers of different widths.
bool OutOfNumericOrder(std::string_view earlier, std::string_view later) {
  std::size_t i = 0, j = 0;
  while (i < earlier.size() && j < later.size()) {
    const std::string_view a = TokenAt(earlier, i), b = TokenAt(later, j);
    const bool numbers = IsDigit(a[0]) && IsDigit(b[0]);
    if (numbers ? CompareNumbers(a, b) != 0 || a.size() != b.size() : !EqualIgnoringAsciiCase(a, b)) {
      return numbers && a.size() != b.size() && CompareNumbers(a, b) > 0;
    }
    i += a.size();
    j += b.size();
  }
  return false;
}

}  // namespace

std::string NumberOrderWarning(const TSplash& splash) {
  for (std::size_t i = 0; i + 1 < splash.FileNames.size(); ++i) {
    const std::string_view earlier = splash.FileNames[i], later = splash.FileNames[i + 1];
    if (OutOfNumericOrder(earlier, later)) {
      return FormatText(Tr("%1 comes before %2: the numbers in the frame names have different widths, and the frames "
                           "go in name order, not in number order (give every number the same count of digits)"),
                        earlier, later);
    }
  }
  return {};
}

FrameListing ListFrames(const std::string& settingsPath, const std::optional<Charset>& encoding, bool resize) {
  FrameListing listing;
  std::vector<RasterSize> sizes;
  listing.problems =
      PrepareRun(listing.settings, settingsPath,
                 {.unloadable = UnloadableFrames::Stop, .encoding = encoding, .resize = resize, .sizes = &sizes});
  const TSplash& s = listing.settings;
  // The start-up gave every frame its VSync when the frames can be timed at
  // all; it read every file's size.
  const bool timed = s.SourceFPS != 0 || !NeedsSourceFps(s);
  listing.frames.reserve(s.Screens.size());
  for (std::size_t i = 0; i < s.Screens.size(); ++i) {
    const TSplashScreen& screen = s.Screens[i];
    const RasterSize& size = sizes[static_cast<std::size_t>(screen.Source)];
    ListedFrame frame;
    frame.fileName = s.ScreenName(i);
    if (timed) frame.vsync = screen.VSync;
    frame.width = size.width;
    frame.height = size.height;
    listing.frames.push_back(std::move(frame));
  }
  listing.orderWarning = NumberOrderWarning(s);
  return listing;
}

}  // namespace tavrin
