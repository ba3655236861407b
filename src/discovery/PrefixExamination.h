#pragma once
// Looking into a candidate prefix for the game (examinePrefix).

#include "WinePrefixes.h"

#include <optional>
#include <string>

namespace Vantrim::discovery {

// examinePrefix with `scratch` for the registry files' text.
std::optional<GamePrefix> examinePrefix(const PrefixCandidate& candidate, std::string& scratch);

} // namespace Vantrim::discovery
