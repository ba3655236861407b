#include "History.h"

#include <stdexcept>

namespace Vantrim::profiles {

HistoryLineHandler::HistoryLineHandler(std::function<void(std::string_view)> removed) : removed_(std::move(removed))
{
}

void HistoryLineHandler::handle(std::string_view line, LineOutput& out)
{
    if (!historySearch_.carriedBy(line)) {
        out.line(line);
        return;
    }
    const std::optional<std::string_view> serverName = quotedField(line, 3);
    if (!serverName) {
        // The line is quoted in the box's details, so a huge one is cut short.
        constexpr std::size_t shown = 200;
        throw std::runtime_error("Server history line without a server name: " + std::string(line.substr(0, shown))
                                 + (line.size() > shown ? "..." : ""));
    }
    removedAny_ = true;
    removed_(*serverName);
}

} // namespace Vantrim::profiles
