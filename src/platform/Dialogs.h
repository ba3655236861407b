#pragma once
// The program's only dialogs: a modal message box with one OK button, and a
// modal folder picker. Everything goes through dialogs() so tests can answer
// them.

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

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
};

// The dialogs in use: real Qt dialogs unless a test has put others in place.
Dialogs& dialogs();

class DialogsOverride {
public:
    explicit DialogsOverride(Dialogs& replacement);
    ~DialogsOverride();
    DialogsOverride(const DialogsOverride&) = delete;
    DialogsOverride& operator=(const DialogsOverride&) = delete;

private:
    Dialogs* previous_;
};

} // namespace Vantrim::platform
