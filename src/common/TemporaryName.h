#pragma once
// The names of the temporaries an output is written to before it replaces its
// target: the output's name, ".tmp-" and six random letters or digits
// ("splash.ani.tmp-x3Fq9Z"), beside the output. Only the outputs get such
// names (splash.ani and the log, whose names end in ".ani" and ".log"), so a
// frame listing can skip them.
#include <filesystem>
#include <string_view>

namespace tavrin {

// A fresh random temporary name for target, in target's folder.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// Whether a file name (no folder) has the form of an output's temporary.
bool IsTemporaryName(std::string_view fileName);

// Whether a file name (no folder) has the form of a temporary of the output
// named outputName (no folder), spelled exactly so.
bool IsTemporaryNameOf(std::string_view fileName, std::string_view outputName);

}  // namespace tavrin
