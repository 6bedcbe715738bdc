#pragma once
// The options and operands several of tavrin-cli's commands declare alike,
// with the same words in their errors.
#include <optional>

#include "common/Text.h"
#include "common/Translate.h"

namespace tavrin {

class CommandLine;

// The operands, as "missing ..." names them (Tr them where they are declared).
inline constexpr const char* kSettingsOperand = TrNoop("SETTINGS (the path of splash.ini)");
inline constexpr const char* kAniOperand = TrNoop("FILE (the path of a splash.ani)");

// --encoding NAME: the code page of a settings file without a byte order mark.
void DeclareEncoding(CommandLine& line, std::optional<Charset>& encoding);

}  // namespace tavrin
