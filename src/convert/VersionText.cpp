/*
 * Puts the version text together, asking zlib for the version of the library in use at run time.
 */
#include "convert/VersionText.h"

#include <zlib.h>

#include "common/Version.h"
#include "sources/PngReader.h"

namespace tavrin {

std::string VersionText(std::string_view program) {
  std::string text = std::string(program) + " (Tavrin FixVersion) " + kTavrinVersion + "\n";
  text += std::string("zlib ") + zlibVersion() + "\n";
  text += "libspng " + PngLibraryVersion() + "\n";
  return text;
}

}  // namespace tavrin
