#pragma once
// Server history cleaning: the LineHandler that drops every server-history
// line of a settings file and reports the server each one named.

#include "SettingsFile.h"

#include <functional>

namespace Vantrim::profiles {

class HistoryLineHandler : public LineHandler {
public:
    // `removed` gets the server name (field 3, as it stands) of each dropped
    // line, in file order.
    explicit HistoryLineHandler(std::function<void(const std::string& serverName)> removed);
    // Throws for a server-history line with fewer than three double quotes.
    Lines handle(const std::string& line) override;

private:
    std::function<void(const std::string&)> removed_;
};

} // namespace Vantrim::profiles
