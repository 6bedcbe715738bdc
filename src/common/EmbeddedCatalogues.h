#pragma once
// The compiled catalogues (.mo) of every language in po/, as the build made
// them from po/<lang>.po, carried inside the Windows programs (a generated
// source, EmbeddedCatalogues.cpp). The Linux tests read them too, to check the
// Windows lookup against glibc's gettext.
#include <cstddef>
#include <span>
#include <string_view>

namespace tavrin {

struct EmbeddedCatalogue {
  std::string_view language;  // "ja": the name of its po/<lang>.po
  std::span<const std::byte> bytes;
};

std::span<const EmbeddedCatalogue> EmbeddedCatalogues();

}  // namespace tavrin
