#include "JobRunner.h"

#include "OutputPane.h"
#include "app/Dialogs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>

namespace Vantrim {

namespace fs = std::filesystem;

QString errorDescription(std::exception_ptr error)
{
    const QString outOfMemory = QStringLiteral("not enough memory to finish");
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::length_error&) {
        // What the standard library throws for a string or list past its
        // largest size; its text names the library's function, not the cause.
        return outOfMemory;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {

// Batches of the report reach the pane this often while a job runs.
constexpr int drainInterval = 15; // ms
// A job that runs longer shows its progress.
constexpr qint64 progressAfter = 1000; // ms

// One thing the job handed over, in the order it did.
struct Step {
    enum class Kind { Write, Clear, Message, ChoosePrefix, PickFolder } kind;
    QString text = {};
    platform::JobMessage message = {};
    std::vector<QStringList> rows = {};
    std::shared_ptr<std::promise<std::optional<std::size_t>>> prefix = {};
    std::shared_ptr<std::promise<std::optional<fs::path>>> folder = {};
};

void cancel(Step& step)
{
    if (step.prefix)
        step.prefix->set_value(std::nullopt);
    if (step.folder)
        step.folder->set_value(std::nullopt);
}

} // namespace

struct JobRunner::Shared {
    std::mutex mutex;
    std::deque<Step> steps;
    bool asking = false;  // the worker waits for an answer
    bool workDone = false;
    std::optional<platform::JobResult> result;
    QString error;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::atomic<int> found{0};
    QElapsedTimer clock;
};

// The job's sink on the worker: every call is queued for the window's thread.
class JobRunner::WorkerSink final : public platform::JobSink {
public:
    WorkerSink(JobRunner* runner, std::shared_ptr<Shared> shared) : runner_(runner), shared_(std::move(shared)) {}

    void clear() override { add({Step::Kind::Clear}); }
    void write(const QString& piece) override
    {
        const std::lock_guard lock(shared_->mutex);
        // Pieces in a row are one batch for the pane.
        if (!shared_->steps.empty() && shared_->steps.back().kind == Step::Kind::Write)
            shared_->steps.back().text += piece;
        else
            shared_->steps.push_back({Step::Kind::Write, piece});
    }
    void message(const platform::JobMessage& message) override { add({Step::Kind::Message, {}, message}); }

    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) override
    {
        auto answer = std::make_shared<std::promise<std::optional<std::size_t>>>();
        auto future = answer->get_future();
        if (!ask({Step::Kind::ChoosePrefix, {}, {}, rows, answer, {}}))
            return std::nullopt;
        return future.get();
    }
    std::optional<fs::path> pickFolder() override
    {
        auto answer = std::make_shared<std::promise<std::optional<fs::path>>>();
        auto future = answer->get_future();
        if (!ask({Step::Kind::PickFolder, {}, {}, {}, {}, answer}))
            return std::nullopt;
        return future.get();
    }

    void progress(int done, int found) override
    {
        shared_->done = done;
        shared_->found = found;
    }
    bool stopRequested() const override { return shared_->stop; }

private:
    void add(Step step)
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->steps.push_back(std::move(step));
    }
    // Queues a question and wakes the window's thread for it; false when the
    // job is being stopped, and nobody will answer.
    bool ask(Step step)
    {
        {
            const std::lock_guard lock(shared_->mutex);
            if (shared_->stop)
                return false;
            shared_->asking = true;
            shared_->steps.push_back(std::move(step));
        }
        QMetaObject::invokeMethod(runner_, [runner = runner_] { runner->drain(false); }, Qt::QueuedConnection);
        return true;
    }

    JobRunner* runner_;
    std::shared_ptr<Shared> shared_;
};

namespace {

// The sink of a read the window waits for: its boxes kept until it is over.
class WaitedSink final : public platform::JobSink {
public:
    void clear() override {}
    void write(const QString&) override {}
    void message(const platform::JobMessage& message) override { messages.push_back(message); }

    std::vector<platform::JobMessage> messages;
};

} // namespace

platform::JobResult runWhileWaiting(const std::function<platform::JobResult(platform::JobSink&)>& work)
{
    WaitedSink sink;
    std::optional<platform::JobResult> result;
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            result = work(sink);
        } catch (...) {
            error = std::current_exception();
        }
        // Posted, so it ends the loop even when the work is over before the
        // loop has started.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    for (const platform::JobMessage& message : sink.messages)
        platform::dialogs().message(message.text, message.caption, message.details);
    if (error)
        std::rethrow_exception(error);
    return *result;
}

JobRunner::JobRunner(QObject* parent) : QObject(parent), timer_(new QTimer(this))
{
    timer_->setInterval(drainInterval);
    connect(timer_, &QTimer::timeout, this, [this] { drain(false); });
}

JobRunner::~JobRunner()
{
    pane_ = nullptr;
    stop();
}

bool JobRunner::start(OutputPane* pane, Work work, Finish finish)
{
    if (running())
        return false;
    shared_ = std::make_shared<Shared>();
    shared_->clock.start();
    pane_ = pane;
    finish_ = std::move(finish);
    lastDone_ = lastFound_ = -1;
    endPending_ = false;
    timer_->start();
    thread_ = std::thread([this, shared = shared_, work = std::move(work)] {
        WorkerSink sink(this, shared);
        std::optional<platform::JobResult> result;
        QString error;
        try {
            result = work(sink);
        } catch (...) {
            error = errorDescription(std::current_exception());
        }
        {
            const std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->error = std::move(error);
            shared->workDone = true;
        }
        QMetaObject::invokeMethod(this, [this] { workDone(); }, Qt::QueuedConnection);
    });
    return true;
}

void JobRunner::drain(bool toTheEnd)
{
    if (draining_ || !shared_)
        return;
    draining_ = true;
    const std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        Step step;
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->steps.empty())
                break;
            // A box waits for the work's end, unless the worker waits too.
            if (shared->steps.front().kind == Step::Kind::Message && !toTheEnd && !shared->workDone && !shared->asking)
                break;
            step = std::move(shared->steps.front());
            shared->steps.pop_front();
        }
        switch (step.kind) {
        case Step::Kind::Write:
            if (pane_)
                appendToPane(pane_, step.text);
            break;
        case Step::Kind::Clear:
            if (pane_)
                setPaneText(pane_, QString());
            break;
        case Step::Kind::Message:
            platform::dialogs().message(step.message.text, step.message.caption, step.message.details);
            break;
        case Step::Kind::ChoosePrefix:
#ifdef _WIN32
            step.prefix->set_value(std::nullopt);
#else
            step.prefix->set_value(platform::dialogs().choosePrefix(step.rows));
#endif
            break;
        case Step::Kind::PickFolder:
            step.folder->set_value(platform::dialogs().pickFolder());
            break;
        }
        if (step.prefix || step.folder) {
            const std::lock_guard lock(shared->mutex);
            shared->asking = false;
        }
    }
    if (shared->clock.elapsed() >= progressAfter && !shared->workDone) {
        const int done = shared->done;
        const int found = shared->found;
        if (found > 0 && (done != lastDone_ || found != lastFound_)) {
            lastDone_ = done;
            lastFound_ = found;
            emit progressed(done, found);
        }
    }
    draining_ = false;
    if (endPending_) {
        endPending_ = false;
        endJob();
    }
}

void JobRunner::workDone()
{
    if (!running() || !thread_.joinable())
        return; // stopped already
    if (draining_) {
        // A box of the report is open: the job ends when it is closed.
        endPending_ = true;
        return;
    }
    endJob();
}

void JobRunner::endJob()
{
    thread_.join();
    timer_->stop();
    drain(true);
    Ending ending{shared_->result, shared_->error};
    shared_.reset();
    const Finish finish = std::move(finish_);
    finish_ = nullptr;
    if (finish)
        finish(ending);
    emit finished();
}

void JobRunner::stop()
{
    if (!running())
        return;
    if (!thread_.joinable()) {
        // Stopped while its last boxes are shown: the work is over.
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        for (Step& step : shared_->steps)
            cancel(step);
        std::erase_if(shared_->steps, [](const Step& step) { return step.prefix || step.folder; });
    }
    thread_.join();
    timer_->stop();
    // What was written stays on show; the boxes go with the window.
    for (const Step& step : shared_->steps) {
        if (!pane_)
            break;
        if (step.kind == Step::Kind::Write)
            appendToPane(pane_, step.text);
        else if (step.kind == Step::Kind::Clear)
            setPaneText(pane_, QString());
    }
    shared_.reset();
    finish_ = nullptr;
    emit finished();
}

} // namespace Vantrim
