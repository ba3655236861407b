#include "History.h"

#include <stdexcept>

namespace Vantrim::profiles {

HistoryLineHandler::HistoryLineHandler(std::function<void(const std::string&)> removed)
    : removed_(std::move(removed))
{
}

Lines HistoryLineHandler::handle(const std::string& line)
{
    if (!carriesKeyword(line, historyKeyword))
        return {line};
    const std::vector<std::string> fields = quotedFields(line);
    if (fields.size() < 4) {
        // The line is quoted in the box's details, so a huge one is cut short.
        constexpr std::size_t shown = 200;
        throw std::runtime_error("Server history line without a server name: " + line.substr(0, shown)
                                 + (line.size() > shown ? "..." : ""));
    }
    removed_(fields[3]);
    return {};
}

} // namespace Vantrim::profiles
