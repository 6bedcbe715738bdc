#pragma once
// Measures the most heap memory a piece of code holds at once. The test
// executable that links PeakMemory.cpp counts every operator new and delete.
#include <cstddef>

namespace tavrin::test {

class PeakMemory {
 public:
  PeakMemory();  // starts measuring from what is held now
  // The most bytes held at once since construction, above the starting level.
  std::size_t Bytes() const;

 private:
  std::size_t start_;
};

}  // namespace tavrin::test
