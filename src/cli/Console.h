#pragma once
// The console program's two outputs, and the sink its jobs write to: a
// job's report goes to standard output as the pane would show it, one line
// per line; the words of its boxes go to standard error. Nothing is asked:
// a decision is answered as a player who cancels would answer it.
//
// Standard output is written through one buffer of the program's own,
// emptied when it fills, at the end of each job and before anything goes to
// standard error. A closed pipe or a full disk there does not stop the job:
// what could not be written is dropped, the job goes on, and the loss is
// remembered for the exit status.

#include "platform/jobs/JobSink.h"

#include <QString>

#include <optional>
#include <string>
#include <system_error>

namespace Vantrim::cli {

namespace Console {

// Must come before anything is written: standard output unbuffered below
// the program's own buffer, and a closed pipe (SIGPIPE) reported as a failed
// write rather than ending the program.
void setUp();

// Adds `text` to standard output's buffer, as UTF-8 (or, on a Windows
// console, as its own characters).
void out(const QString& text);
// Writes the buffer out.
void flush();
// Writes `text` to standard error, after what standard output holds.
void err(const QString& text);

// What was buffered since `mark` and not written yet, taken out of the
// buffer; nullopt when part of it has already gone to standard output.
struct Mark {
    unsigned long long appended = 0; // bytes given to the buffer before it
};
Mark mark();
std::optional<std::string> takeSince(const Mark& mark);

// The error that made standard output fail (its first), or none.
std::error_code outputLost();

// SIGINT and SIGTERM ask the running job to stop at its next safe point
// instead of ending the program.
void catchStopSignals();
// The signal that asked the job to stop, or 0.
int stopSignal();

} // namespace Console

class ConsoleSink final : public platform::JobSink {
public:
    ConsoleSink();
    ~ConsoleSink() override;

    // What was written starts a report afresh on a line of its own.
    void clear() override;
    void write(const QString& piece) override;
    void message(const platform::JobMessage& message) override;
    bool stopRequested() const override;

    // Ends the report's last line, if it is open.
    void endLine();
    // Ends a job's report: its last line ended and everything written out.
    // The report of a job that could not start is a refusal: it goes to
    // standard error instead, where it has not gone out yet.
    void endJob(bool notStarted);

private:
    bool lineOpen_ = false;
    bool lineEndedEarly_ = false; // ended for a box; the report's next line feed is the one it took
    Console::Mark jobStart_;
};

} // namespace Vantrim::cli
