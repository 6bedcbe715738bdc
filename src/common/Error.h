#pragma once
// The system's error hierarchy. Every error the core raises derives from
// tavrin::Error; its message is the text the user sees, so it names the file
// involved and says what is wrong.
#include <stdexcept>
#include <string>

namespace tavrin {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, created, read, written or replaced. The message
// names the path and gives the system's reason.
class FileError : public Error {
 public:
  using Error::Error;
};

// Of two files replaced as a pair, the first was replaced and the second was
// not. The message says which is which.
class PartlyReplacedError : public FileError {
 public:
  using FileError::FileError;
};

}  // namespace tavrin
