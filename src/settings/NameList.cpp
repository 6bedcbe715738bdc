/*
 * Appends names to one shared buffer, recording where each begins and its length.
 */
#include "settings/NameList.h"

#include <limits>
#include <stdexcept>

namespace tavrin {

void NameList::push_back(std::string_view name) {
  if (name.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
    throw std::length_error("the names do not fit in a name list");
  }
  // The name's start is the buffer's length before the append below.
  places_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
  text_ += name;
}

void NameList::clear() {
  text_.clear();
  places_.clear();
}

}  // namespace tavrin
