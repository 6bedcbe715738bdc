#pragma once
// The player's fixed texts, shown alike by the Qt and the Windows player, in
// the user's language.
#include <string>

#include "common/Translate.h"

namespace tavrin {

// The check box that starts the animation again after its last frame.
inline std::string LoopBoxText() { return Tr("Loop"); }

}  // namespace tavrin
