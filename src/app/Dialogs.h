#pragma once
// The program's only dialogs: a modal message box with one OK button, a
// modal folder picker and, on Linux, the chooser of Wine prefixes.
// Everything goes through dialogs() so tests can answer them: the window's
// handlers and its job sink (src/app/PaneSink.h) show the jobs' boxes and
// ask their questions here. This is the seam alone; the window's real
// dialogs (src/app/QtDialogs.h) put themselves in place when the window is
// made.

#include "platform/text/ScopedOverride.h"

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace Vantrim::platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal box with `text`, window caption `caption` (may be empty) and OK.
    // `details`, when given, is shown below the text on request.
    virtual void message(const QString& text, const QString& caption, const QString& details = QString()) = 0;
    // A modal folder picker with no description and no preset folder: the
    // picked folder, or nullopt when the user did not confirm.
    virtual std::optional<std::filesystem::path> pickFolder() = 0;
#ifndef _WIN32
    // Which of several Wine prefixes holding the game start-up reads: one
    // row per prefix (its per-user folder, where it was found, when it was
    // last played), best first, the first preselected. The index of the row
    // taken, or nullopt on Cancel.
    virtual std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) = 0;
#endif
};

// The dialogs in use: those of the innermost DialogsOverride, otherwise the
// default ones. Until a default is set (a program without a window), every
// box is passed over and every question answered with Cancel.
Dialogs& dialogs();

// The dialogs used where no override is in place.
void setDefaultDialogs(Dialogs& dialogs);

class DialogsOverride {
public:
    explicit DialogsOverride(Dialogs& replacement);
    DialogsOverride(const DialogsOverride&) = delete;
    DialogsOverride& operator=(const DialogsOverride&) = delete;

private:
    platform::ScopedOverride<Dialogs*> guard_;
};

} // namespace Vantrim::platform
