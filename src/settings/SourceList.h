#pragma once
// The source frame list: the files of a folder that match the wildcard mask of
// splash.ini, in the order the frames are played.
//
// Masks follow the platform's file search on long names (there are no 8.3
// aliases here): "*" and "?" match without regard to letter case, and
// - "?" matches one character, or nothing before a dot or at the end of the
//   name ("frame???.bmp" finds frame1.bmp and frame.bmp, not frame0001.bmp);
// - "*" directly before a dot does not run past the name's last dot
//   ("*.bmp" does not find c.bmpx, "*." finds only names without a dot);
// - a "." before "*" or "?" also matches the end of the name ("name.*" finds
//   name), and "*.*" is "*";
// - trailing dots and blanks of the mask are dropped ("*.bmp." is "*.bmp").
// "\" and "/" both separate a folder part of the mask from the name pattern.
#include <string>
#include <string_view>

#include "common/Path.h"  // NativePath opens dir + a listed name
#include "settings/NameList.h"

namespace tavrin {

// Replaces list with the entries of dir + mask that are not folders (symbolic
// links to folders count as folders; hidden files are listed) nor an output's
// temporary (IsTemporaryName: "splash.ani.tmp-x3Fq9Z"), sorted with
// CompareFileNames. Each name carries the mask's folder part exactly as written
// ("sub\frame1.bmp" for "sub\frame*.bmp"), so dir + name is the file that
// matched. An empty dir is the current folder. A missing folder, an empty mask
// or no match gives an empty list.
void ListSourceFiles(const std::string& dir, const std::string& mask, NameList& list);

// Whether a file name (no folder) matches a mask (no folder).
bool MatchesFileMask(std::string_view name, std::string_view mask);

// The platform's name collation, without regard to letter case (0 for names
// that differ only in case). Exact for printable ASCII: hyphen and apostrophe
// only break ties; other punctuation (space, "_", "~" included) sorts before
// digits, digits before letters. Other bytes rank after all of those, by value.
int CollateFileNames(std::string_view a, std::string_view b);

// The order of the source list: CollateFileNames, and names that collate equal
// by their bytes, so the order never depends on the folder's listing. <0, 0, >0.
int CompareFileNames(std::string_view a, std::string_view b);

}  // namespace tavrin
