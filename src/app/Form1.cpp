#include "Form1.h"

#include "Controls.h"
#include "JobRunner.h"
#include "Layout.h"
#include "PaneSink.h"
#include "QtDialogs.h"
#include "Style.h"
#include "discovery/Discovery.h"
#include "pages/PageList.h"
#include "profiles/ProfileJobs.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>

#include <exception>

namespace Vantrim {

using namespace style;

const QString Form1::idleText = QStringLiteral("Vantrim v2.0 By Tobrin");

namespace {

constexpr QSize clientSize{562, 553};

// The roles a screen reader is given where a widget's own would mislead:
// the window is a window (a plain top-level widget would be a client area)
// and the grid's container a group (a frame would be a window).
QAccessibleInterface* accessibleRole(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(Form1::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String(DataGrid::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}


} // namespace

Form1::Form1()
{
    static const bool rolesInstalled = (QAccessible::installFactory(accessibleRole), true);
    Q_UNUSED(rolesInstalled);
    platform::setDefaultDialogs(qtDialogs());
    runner_ = new JobRunner(this);
    connect(runner_, &JobRunner::progressed, this, [this](int done, int found) {
        // A long job's progress, after its activity text.
        if (busy_ && !activity_.isEmpty())
            setStatus(QStringLiteral("%1 (%2 of %3)").arg(activity_).arg(done).arg(found));
    });
    InitializeComponent();
}

Form1::~Form1()
{
    // The worker ends before the pages its report goes to.
    runner_->stop();
    if (busy_ && !activity_.isEmpty())
        QApplication::restoreOverrideCursor();
}

void Form1::InitializeComponent()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vantrim"));
    QIcon icon(QStringLiteral(":/Form1/$this.Icon"));
    icon.addFile(QStringLiteral(":/Form1/$this.Icon.48"));
    setWindowIcon(icon);
    setColours(this, appWorkspace(), control());
    resize(clientSize);
    auto* window = new AnchorLayout(this, clientSize);

    // Front to back: status bar, tab control, banner.
    lblUser = new QLabel(QStringLiteral("Vantrim"), this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    lblUser->setAlignment(Qt::AlignCenter);
    lblUser->setFont(courierNew(9.75));
    setColours(lblUser, controlDarkDark(), controlText());
    window->dockTop(lblUser, 23);

    tabMain = new TabControl(this);
    tabMain->setObjectName(QStringLiteral("tabMain"));
    tabMain->setFont(timesNewRoman(9));
    tabMain->tabBar()->setFont(timesNewRoman(9)); // its style sheet stops the font from being inherited
    window->add(tabMain, QRect(-8, 24, 578, 515), AnchorAll);

    status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("status"));
    {
        QPalette palette = status->palette();
        palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        status->setPalette(palette);
        status->setAutoFillBackground(true);
    }
    status->showMessage(idleText);
    window->dockBottom(status, 16);
    status->raise();

    for (const PageListEntry& entry : pageList()) {
        Page* page = entry.make(*this);
        tabMain->addPage(page, entry.plan.header);
        pages_.push_back(page);
    }
    tabMain->setCurrentIndex(0);

    // A click on the tab strip fills the profile lists; the window's load
    // event is setVisible's first call.
    connect(tabMain, &TabControl::pageChosen, this, [this] { runHandler([this] { listProfiles(); }); });
}

Page* Form1::page(const QString& name) const
{
    for (Page* page : pages_) {
        if (page->objectName() == name)
            return page;
    }
    return nullptr;
}

void Form1::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        showError(errorDescription(std::current_exception()));
    }
}

void Form1::showError(const QString& description)
{
    platform::dialogs().message(QStringLiteral("Error: ") + description, QString());
    setStatus(idleText);
}

void Form1::setStatus(const QString& text)
{
    status->showMessage(text);
}

QString Form1::statusText() const
{
    return status->currentMessage();
}

void Form1::setJobControlsEnabled(bool enabled)
{
    if (!enabled) {
        // The pages' buttons, profile lists and the grid; the panes stay
        // open for reading and copying.
        for (Page* page : pages_) {
            for (QWidget* control : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                const bool startsJobs = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)
                                        || qobject_cast<DataGrid*>(control);
                if (startsJobs && control->isEnabled())
                    disabled_.push_back(control);
            }
        }
        for (QWidget* control : disabled_)
            control->setEnabled(false);
        return;
    }
    for (QWidget* control : disabled_)
        control->setEnabled(true);
    disabled_.clear();
}

void Form1::runJob(PageJob job)
{
    if (busy_)
        return;
    busy_ = true;
    activity_ = job.activity;
    if (!activity_.isEmpty()) {
        // The activity is on show, under the wait cursor, before the job
        // takes its first step.
        setStatus(activity_);
        status->repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QPointer<QWidget> focus = QApplication::focusWidget();
    setJobControlsEnabled(false);
    auto done = std::move(job.done);
    const auto finish = [this, done, focus](const JobRunner::Ending& ending) {
        setJobControlsEnabled(true);
        if (focus && focus->isEnabled() && isActiveWindow())
            focus->setFocus();
        if (!activity_.isEmpty())
            QApplication::restoreOverrideCursor();
        if (!ending.result) {
            showError(ending.error);
        } else {
            if (!activity_.isEmpty())
                setStatus(idleText);
            if (done)
                done(*ending.result);
            // The box that closes the job, once the page has set its buttons.
            if (const auto& closing = ending.result->closing)
                platform::dialogs().message(closing->text, closing->caption, closing->details);
        }
        busy_ = false;
        activity_.clear();
        emit jobEnded();
    };
    [[maybe_unused]] const bool started = runner_->start(job.pane, std::move(job.work), finish);
    Q_ASSERT(started);
}

void Form1::listProfiles()
{
    if (state_.profilesListed)
        return;
    state_.profilesListed = true;
    profiles::ProfileListing listing;
    runWhileWaiting([&](platform::JobSink& sink) {
        listing = profiles::loadProfiles(state_.perUserFolder, sink);
        return platform::JobResult{};
    });
    QStringList names;
    for (const profiles::ProfileEntry& entry : listing.entries) {
        names.push_back(entry.name);
        state_.profiles.push_back(entry.settingsFile);
        state_.profileNames.push_back(entry.profileName);
    }
    for (Page* page : pages_)
        page->profilesListed(names);
}

void Form1::Form1_Load()
{
    PaneSink sink(nullptr);
    // Which registry to read comes first: on Linux it may ask the player
    // which Wine prefix holds the game.
    const std::optional<discovery::GameFolders> folders = discovery::discoverGameFolders({}, sink);
    if (!folders) {
        closeUnverified();
        return;
    }
    state_.perUserFolder = folders->perUserDir;
    state_.setMovieSearchFolder(folders->installDir, folders->installSubfolder);
    started_ = true;
}

void Form1::closeUnverified()
{
    platform::dialogs().message(discovery::notVerifiedText, discovery::notVerifiedCaption);
    close();
}

void Form1::setVisible(bool visible)
{
    bool firstShow = false;
    if (visible && !loadDone_) {
        loadDone_ = true;
        firstShow = true;
        runHandler([this] { Form1_Load(); });
        // A load stopped half-way by an error has set no folders to act on:
        // the window closes as when none was verified.
        if (!started_ && !closed_)
            closeUnverified();
    }
    // A window closed by its load event is never shown.
    if (visible && closed_)
        return;
    QWidget::setVisible(visible);
    // The pages' first jobs (the start-up report of the cache) run once the
    // window is on show.
    if (firstShow) {
        for (Page* page : pages_)
            page->windowShown();
    }
}

void Form1::closeEvent(QCloseEvent* event)
{
    closed_ = true;
    if (busy_) {
        // The job stops at its next item, with nothing half written; then
        // the window closes.
        runner_->stop();
        setJobControlsEnabled(true);
        if (!activity_.isEmpty())
            QApplication::restoreOverrideCursor();
        busy_ = false;
        activity_.clear();
        emit jobEnded();
    }
    event->accept();
}

} // namespace Vantrim
