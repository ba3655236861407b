#pragma once
// Names as players and launchers write them: compared with ASCII case
// ignored, and told whether they name the game.

#include <string_view>

namespace Vantrim::discovery {

bool equalNoCase(std::string_view a, std::string_view b);

// True when `text` names the game: "Battlefield 2" (with a space, dash,
// underscore or nothing before the 2) or "BF2", in any case, and not a
// longer number such as 2142.
bool namesGame(std::string_view text);

} // namespace Vantrim::discovery
