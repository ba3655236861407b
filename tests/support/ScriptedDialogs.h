#pragma once
// Answers the program's dialogs from a script and records every one shown,
// in order. Installs itself for its lifetime.

#include "app/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace Vantrim::test {

class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Box {
        QString text;
        QString caption;
        QString details = {}; // not part of `events`
        bool operator==(const Box&) const = default;
    };

    ScriptedDialogs();

    // The answers the folder picker gives, first to last; nullopt cancels.
    // With no answer left the picker is cancelled.
    std::deque<std::optional<std::filesystem::path>> pickerAnswers;

    // Every box shown, in order.
    std::vector<Box> boxes;
    // Every dialog shown, in order: "box: <text> | <caption>", "picker" or
    // "prefix chooser".
    QStringList events;
    // Called while a box is open (to look at the window at that moment).
    std::function<void(const Box&)> onMessage;

#ifndef _WIN32
    // The answers the prefix chooser gives, first to last; nullopt cancels.
    // With no answer left the chooser is cancelled.
    std::deque<std::optional<std::size_t>> prefixAnswers;
    // The rows of every chooser shown, in order.
    std::vector<std::vector<QStringList>> prefixRows;
#endif

    void message(const QString& text, const QString& caption, const QString& details) override;
    std::optional<std::filesystem::path> pickFolder() override;
#ifndef _WIN32
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) override;
#endif

private:
    platform::DialogsOverride guard_;
};

} // namespace Vantrim::test
