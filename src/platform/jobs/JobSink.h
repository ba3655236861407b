#pragma once
// Where a job's words go, and who answers its questions. A job writes the
// pieces of its report as its pane gets them, hands over the words of each
// box, and asks the few decisions it needs; the window shows them in its
// pane and its message boxes, a command line writes them out and never
// asks. A job itself shows no box and touches no widget.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace Vantrim::platform {

// The words of a box: its text, its caption (may be empty) and, when given,
// the details shown below the text on request.
struct JobMessage {
    QString text;
    QString caption;
    QString details = {};
    bool operator==(const JobMessage&) const = default;
};

class JobSink {
public:
    virtual ~JobSink() = default;

    // Empties the report: what the job writes next starts it afresh.
    virtual void clear() = 0;
    // Adds `piece` at the end of the report, exactly as written (a line
    // feed ends a line).
    virtual void write(const QString& piece) = 0;
    // A failure, a refusal or a question of the player's attention, in the
    // words of a box. What was written before it is on show when it is.
    virtual void message(const JobMessage& message) = 0;

    // Decisions. A sink that never asks answers each with nullopt, as a
    // player who cancels.
    //
    // Which of several Wine prefixes holding the game to read: one row per
    // prefix (its per-user folder, where it was found, when it was last
    // played), best first. The index of the row taken.
    virtual std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows);
    // A folder the player picks.
    virtual std::optional<std::filesystem::path> pickFolder();

    // How far a long job has come: `done` items of the `found` it has found
    // so far. A window shows it in its status bar; a sink may ignore it.
    virtual void progress(int done, int found);
    // True once whoever runs the job wants it to stop (the window closing,
    // a signal to the command line). A job asks between items and stops at
    // the next safe point: no file half written, no folder half renamed.
    virtual bool stopRequested() const;
};

// How a job ended: what a window sets its buttons by, and a command line
// its exit status.
enum class JobOutcome {
    Done,       // everything the job set out to do was done (nothing to do counts)
    Incomplete, // done, with items left behind, or refused (a link, a profile in use, a failure)
    NotStarted, // there was nothing to act on: no folder known, a cache or file that does not exist
};

struct JobResult {
    JobOutcome outcome = JobOutcome::Done;
    // The items the job reported as done (listed, deleted, removed, copied).
    int count = 0;
    // The box that closes the job, once its outcome is known (the window
    // sets its buttons and status first): the items left behind, and what
    // to do about them.
    std::optional<JobMessage> closing;
};

// Hands the closing box of `result`, if any, to `sink`.
void showClosing(JobSink& sink, const JobResult& result);

} // namespace Vantrim::platform
