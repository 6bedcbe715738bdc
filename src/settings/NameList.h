#pragma once
// A list of names kept in one buffer: each name costs its bytes and 8 bytes
// of place, where a std::string would cost 32 bytes or more. A run may list
// tens of thousands of frames, and holds their names from the start-up to the
// last frame. Sorting moves the places, not the names, so it needs no second
// copy of the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class NameList {
 public:
  std::size_t size() const { return places_.size(); }
  bool empty() const { return places_.empty(); }

  // Valid until the list changes.
  std::string_view operator[](std::size_t i) const { return Text(places_[i]); }

  // Throws std::length_error past 4 GiB of names.
  void push_back(std::string_view name);
  void clear();

  // Puts the names in the order less (on two std::string_view) gives.
  template <typename Less>
  void Sort(Less less) {
    std::sort(places_.begin(), places_.end(), [&](const Place& a, const Place& b) { return less(Text(a), Text(b)); });
  }

 private:
  struct Place {
    std::uint32_t begin;
    std::uint32_t size;
  };
  std::string_view Text(const Place& place) const { return std::string_view(text_).substr(place.begin, place.size); }

  std::string text_;
  std::vector<Place> places_;
};

}  // namespace tavrin
