#pragma once
// The console program's two outputs, and the sink its jobs write to: a
// job's report goes to standard output as the pane would show it, one line
// per line; the words of its boxes go to standard error. Nothing is asked:
// a decision is answered as a player who cancels would answer it.

#include "platform/jobs/JobSink.h"

#include <QString>

#include <cstdio>

namespace Vantrim::cli {

// Text written as UTF-8, or to a Windows console as its own characters.
class Console {
public:
    static void out(const QString& text) { write(stdout, text); }
    static void err(const QString& text);

private:
    static void write(std::FILE* stream, const QString& text);
};

class ConsoleSink final : public platform::JobSink {
public:
    ~ConsoleSink() override;

    // What was written starts a report afresh on a line of its own.
    void clear() override;
    void write(const QString& piece) override;
    void message(const platform::JobMessage& message) override;

    // Ends the report's last line, if it is open.
    void endLine();

private:
    bool lineOpen_ = false;
    bool lineEndedEarly_ = false; // ended for a box; the report's next line feed is the one it took
};

} // namespace Vantrim::cli
