#include "settings/SourceList.h"

#include "common/WindowsApi.h"
#ifndef _WIN32
#include <filesystem>
#include <system_error>
#endif

#include <memory>
#include <vector>

#include "common/AsciiCase.h"
#include "common/TemporaryName.h"
#include "common/Text.h"

namespace tavrin {

namespace {

// ---- Wildcard masks --------------------------------------------------------
// A mask is rewritten into the file search's expression language before it is
// matched, as the platform does: "?" becomes DosQm, "*" before "." DosStar, "."
// before "*" or "?" DosDot.

struct MaskToken {
  enum Kind { Literal, Star, DosStar, DosQm, DosDot } kind;
  char c = 0;  // the byte of a Literal
};

std::vector<MaskToken> TranslateMask(std::string_view mask) {
  const bool endedInDot = !mask.empty() && mask.back() == '.';
  while (!mask.empty() && (mask.back() == '.' || mask.back() == ' ')) mask.remove_suffix(1);
  if (mask == "*.*") return {{MaskToken::Star}};

  std::vector<MaskToken> tokens;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
    switch (mask[i]) {
      case '?':
        tokens.push_back({MaskToken::DosQm});
        break;
      case '*':
        tokens.push_back({next == '.' ? MaskToken::DosStar : MaskToken::Star});
        break;
      case '.':
        if (next == '*' || next == '?') {
          tokens.push_back({MaskToken::DosDot});
        } else {
          tokens.push_back({MaskToken::Literal, '.'});
        }
        break;
      default:
        tokens.push_back({MaskToken::Literal, mask[i]});
    }
  }
  // "name*." asks for names without an extension.
  if (endedInDot && !tokens.empty() && tokens.back().kind == MaskToken::Star) tokens.back().kind = MaskToken::DosStar;
  return tokens;
}

// Dynamic programming over (token, name position) so that masks with many
// stars cannot make the match take exponential time. matches[t][p]: tokens
// from t on match the name from p on.
bool MatchesTokens(std::string_view name, const std::vector<MaskToken>& tokens) {
  const std::size_t n = name.size();
  const std::size_t lastDot = name.rfind('.');
  const std::size_t starLimit = lastDot == std::string_view::npos ? n : lastDot;  // DosStar stays before it
  std::vector<char> next(n + 1, 0);
  next[n] = 1;  // no tokens left: only the end of the name matches
  std::vector<char> row(n + 1, 0);
  for (std::size_t t = tokens.size(); t-- > 0;) {
    const MaskToken& token = tokens[t];
    for (std::size_t p = n + 1; p-- > 0;) {
      const bool atEnd = p == n;
      bool ok = false;
      switch (token.kind) {
        case MaskToken::Literal:
          ok = !atEnd && FoldAsciiCase(name[p]) == FoldAsciiCase(token.c) && next[p + 1];
          break;
        case MaskToken::Star:
          ok = next[p] || (!atEnd && row[p + 1]);
          break;
        case MaskToken::DosStar:
          ok = next[p] || (p < starLimit && row[p + 1]);
          break;
        case MaskToken::DosQm:  // one character in any script, however many bytes
          ok = (atEnd || name[p] == '.') ? next[p] : next[p + Utf8CharacterLength(name, p)];
          break;
        case MaskToken::DosDot:
          ok = atEnd ? next[p] : (name[p] == '.' && next[p + 1]);
          break;
      }
      row[p] = ok ? 1 : 0;
    }
    std::swap(next, row);
  }
  return next[0] != 0;
}

// ---- Collation ---------------------------------------------------------------

// Printable ASCII other than "-" and "'" in collating order, letters folded.
constexpr std::string_view kCollatingOrder = " !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>0123456789abcdefghijklmnopqrstuvwxyz";

bool IsTieBreakMark(char c) { return c == '-' || c == '\''; }

int Rank(char c) {
  const std::size_t at = kCollatingOrder.find(FoldAsciiCase(c));
  if (at != std::string_view::npos) return static_cast<int>(at);
  return static_cast<int>(kCollatingOrder.size()) + static_cast<int>(static_cast<unsigned char>(c));
}

int Sign(int v) { return (v > 0) - (v < 0); }

// When one of two walks through the names has run out: the shorter sorts first.
int CompareEnds(bool aDone, bool bDone) { return aDone == bDone ? 0 : (aDone ? -1 : 1); }

int CompareFirstLevel(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && IsTieBreakMark(a[i])) ++i;
    while (j < b.size() && IsTieBreakMark(b[j])) ++j;
    if (i == a.size() || j == b.size()) return CompareEnds(i == a.size(), j == b.size());
    if (const int d = Rank(a[i]) - Rank(b[j]); d != 0) return Sign(d);
    ++i;
    ++j;
  }
}

// Hyphens and apostrophes decide between names that are otherwise equal: the
// name without them first; then, pair by pair from the left, a mark earlier in
// the name sorts later, "'" before "-" at the same place; then more marks later.
int CompareTieBreakMarks(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && !IsTieBreakMark(a[i])) ++i;
    while (j < b.size() && !IsTieBreakMark(b[j])) ++j;
    if (i == a.size() || j == b.size()) return CompareEnds(i == a.size(), j == b.size());
    if (i != j) return i < j ? 1 : -1;
    if (a[i] != b[j]) return a[i] == '\'' ? -1 : 1;
    ++i;
    ++j;
  }
}

// ---- Listing -----------------------------------------------------------------

// Calls onFile with the UTF-8 name of every entry of folder that is not a
// folder itself (a link to a folder counts as a folder). A folder that cannot
// be read lists nothing.
#ifdef _WIN32
template <typename OnFile>
void ForEachFileIn(const std::string& folder, OnFile onFile) {
  // The wide search over "<folder>*" sees every name, whatever the code page.
  const std::wstring pattern = NativePath(folder).native() + L"*";
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return;
  // Closed however the listing ends: an open search keeps the folder from
  // being renamed, so one that onFile leaves by an exception must not linger.
  struct CloseSearch {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
  };
  const std::unique_ptr<void, CloseSearch> closer(search);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) onFile(Utf8FromWide(entry.cFileName));
  } while (::FindNextFileW(search, &entry));
}
#else
template <typename OnFile>
void ForEachFileIn(const std::string& folder, OnFile onFile) {
  std::error_code ec;
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : NativePath(folder);
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) onFile(PathUtf8(it->path().filename()));
  }
}
#endif

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) { return MatchesTokens(name, TranslateMask(mask)); }

int CollateFileNames(std::string_view a, std::string_view b) {
  if (const int first = CompareFirstLevel(a, b); first != 0) return first;
  return CompareTieBreakMarks(a, b);
}

int CompareFileNames(std::string_view a, std::string_view b) {
  if (const int collated = CollateFileNames(a, b); collated != 0) return collated;
  return Sign(a.compare(b));
}

void ListSourceFiles(const std::string& dir, const std::string& mask, NameList& list) {
  list.clear();
  const std::size_t separator = mask.find_last_of("\\/");
  const std::string folderPart = separator == std::string::npos ? std::string() : mask.substr(0, separator + 1);
  const std::vector<MaskToken> tokens = TranslateMask(std::string_view(mask).substr(folderPart.size()));
  if (tokens.empty()) return;  // an empty pattern finds nothing

  ForEachFileIn(dir + folderPart, [&](const std::string& name) {
    // Another run's output on its way in is never a frame.
    if (!IsTemporaryName(name) && MatchesTokens(name, tokens)) list.push_back(folderPart + name);
  });
  list.Sort([](std::string_view a, std::string_view b) { return CompareFileNames(a, b) < 0; });
}

}  // namespace tavrin
