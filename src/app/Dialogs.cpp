#include "Dialogs.h"

namespace Vantrim::platform {

namespace {

// What a program without a window gets: no box, and Cancel to every question.
class NoDialogs final : public Dialogs {
public:
    void message(const QString&, const QString&, const QString&) override {}
    std::optional<std::filesystem::path> pickFolder() override { return std::nullopt; }
#ifndef _WIN32
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>&) override { return std::nullopt; }
#endif
};

NoDialogs noDialogs;
Dialogs* fallback = &noDialogs;
Dialogs* overridden = nullptr;

} // namespace

Dialogs& dialogs()
{
    return overridden ? *overridden : *fallback;
}

void setDefaultDialogs(Dialogs& dialogs)
{
    fallback = &dialogs;
}

DialogsOverride::DialogsOverride(Dialogs& replacement) : guard_(overridden, &replacement) {}

} // namespace Vantrim::platform
