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
    explicit HistoryLineHandler(std::function<void(std::string_view serverName)> removed);
    // Throws for a server-history line with fewer than three double quotes.
    void handle(std::string_view line, LineOutput& out) override;
    // True once a line was dropped.
    bool changedFile() const override { return removedAny_; }

private:
    bool removedAny_ = false;
    std::function<void(std::string_view)> removed_;
    KeywordSearch historySearch_{historyKeyword};
};

} // namespace Vantrim::profiles
