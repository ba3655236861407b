#pragma once
// Runs one plain job at a time on a worker thread, for the window.
//
// The job writes to a sink of the worker's; what it writes reaches the
// window's thread in order and is added to the job's pane in batches, a few
// dozen times a second, so the window keeps painting and answering however
// many lines the job writes. A box the job hands over is shown at its place
// in the report once the job's work is done (lines after it are held back
// until it is closed), so the job never waits for the player, and never
// while it holds a lock. A question (the folder picker, the prefix chooser)
// stops the worker until the player answers it.

#include "platform/jobs/JobSink.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QTimer;

namespace Vantrim {

class OutputPane;

// An error that escaped a job or a handler, in words (never a bare
// exception name).
QString errorDescription(std::exception_ptr error);

// Runs `work` on a worker while this thread waits for it, painting and
// answering the desktop but holding the player's input back until it ends:
// for the short reads whose result the window needs at once (the profile
// list, a profile's favourites). Its boxes are shown once it is over, and an
// error escaping it is thrown here again. Asks no question.
platform::JobResult runWhileWaiting(const std::function<platform::JobResult(platform::JobSink&)>& work);

class JobRunner : public QObject {
    Q_OBJECT

public:
    using Work = std::function<platform::JobResult(platform::JobSink&)>;
    // How a job ended: its result, or the words of the error that escaped it.
    struct Ending {
        std::optional<platform::JobResult> result;
        QString error;
    };
    using Finish = std::function<void(const Ending&)>;

    explicit JobRunner(QObject* parent = nullptr);
    ~JobRunner() override;

    bool running() const { return shared_ != nullptr; }
    // Starts `work` on the worker; `pane` (may be null) takes its report.
    // `finish` runs on this thread once the work is done and its boxes are
    // closed. Only one job runs at a time: false when one is running.
    bool start(OutputPane* pane, Work work, Finish finish);
    // Asks the running job to stop at its next item, cancels its open
    // question, waits for it, and adds the rest of its report to the pane.
    // Its boxes are not shown and its `finish` is not called.
    void stop();

signals:
    // After a job that runs past about a second: items done, of found.
    void progressed(int done, int found);
    // A job ended (after its `finish`, or stopped).
    void finished();

private:
    struct Shared;
    class WorkerSink;

    // Hands what the job wrote to the window: every piece and box in order,
    // holding back at a box while the work still runs and no question waits.
    void drain(bool toTheEnd);
    void workDone();
    void endJob();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    QPointer<OutputPane> pane_;
    Finish finish_;
    QTimer* timer_;
    bool draining_ = false;
    bool endPending_ = false;
    int lastDone_ = -1;
    int lastFound_ = -1;
};

} // namespace Vantrim
