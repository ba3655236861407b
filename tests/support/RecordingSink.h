#pragma once
// A job's sink that keeps everything a job hands it: the report as a pane
// would hold it, every box's words in order, and the questions asked,
// answered from a script (none left: cancelled).

#include "platform/jobs/JobSink.h"

#include <deque>
#include <vector>

namespace Vantrim::test {

class RecordingSink final : public platform::JobSink {
public:
    QString report;
    std::vector<platform::JobMessage> messages;

    std::deque<std::optional<std::size_t>> prefixAnswers;
    std::vector<std::vector<QStringList>> prefixRows;
    std::deque<std::optional<std::filesystem::path>> pickerAnswers;
    int pickerQuestions = 0;

    void clear() override { report.clear(); }
    void write(const QString& piece) override { report += piece; }
    void message(const platform::JobMessage& message) override { messages.push_back(message); }
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) override
    {
        prefixRows.push_back(rows);
        return next(prefixAnswers);
    }
    std::optional<std::filesystem::path> pickFolder() override
    {
        ++pickerQuestions;
        return next(pickerAnswers);
    }

private:
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        std::optional<T> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace Vantrim::test
