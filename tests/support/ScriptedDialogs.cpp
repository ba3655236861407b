/*
 * Each dialog call first appends its line to events, then records the box or rows and hands out
 * the front scripted answer. Once the script runs out, the dialog is cancelled.
 */
#include "ScriptedDialogs.h"

namespace Vantrim::test {

ScriptedDialogs::ScriptedDialogs() : guard_(*this)
{
}

void ScriptedDialogs::message(const QString& text, const QString& caption, const QString& details)
{
    boxes.push_back({text, caption, details});
    events << QStringLiteral("box: %1 | %2").arg(text, caption);
    // The hook gets the stored copy just pushed, not the arguments.
    if (onMessage)
        onMessage(boxes.back());
}

std::optional<std::filesystem::path> ScriptedDialogs::pickFolder()
{
    events << QStringLiteral("picker");
    // A test that scripts too few answers sees a cancel, not an error.
    if (pickerAnswers.empty())
        return std::nullopt;
    auto answer = pickerAnswers.front();
    pickerAnswers.pop_front();
    return answer;
}

#ifndef _WIN32
std::optional<std::size_t> ScriptedDialogs::choosePrefix(const std::vector<QStringList>& rows)
{
    events << QStringLiteral("prefix chooser");
    prefixRows.push_back(rows);
    if (prefixAnswers.empty())
        return std::nullopt;
    auto answer = prefixAnswers.front();
    prefixAnswers.pop_front();
    return answer;
}
#endif

} // namespace Vantrim::test
