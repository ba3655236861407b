#pragma once
// The program's one window: the frame around the pages. It holds the banner,
// the tab strip with the pages of the page list (pages/PageList.h), the
// status bar, the start-up and the state the pages share, and runs the
// pages' jobs one at a time on a worker (JobRunner) while the window goes on
// answering.

#include "GameState.h"
#include "pages/Page.h"

#include <QWidget>

#include <filesystem>
#include <vector>

class QLabel;
class QStatusBar;

namespace Vantrim {

class JobRunner;
class TabControl;

class Form1 : public QWidget, private PageHost {
    Q_OBJECT

public:
    Form1();
    ~Form1() override;

    // The status bar's text when no job runs.
    static const QString idleText;

    // Text of the status bar.
    QString statusText() const;

    // The page whose object name is `name`; null when there is none.
    Page* page(const QString& name) const;

    // A job is running, or its last boxes are still to be closed.
    bool jobRunning() const { return busy_; }

    // Read-only views of the shared state, for tests and benchmarks.
    const std::filesystem::path& perUserFolder() const { return state_.perUserFolder; }
    std::filesystem::path movieSearchFolder() const { return state_.movieSearchFolder(); }
    bool installFolderVerified() const { return state_.installFolderVerified; }
    const std::vector<std::filesystem::path>& profileTable() const { return state_.profiles; }
    int itemCount() const { return state_.itemCount; }

signals:
    // A job has ended and the window takes input again.
    void jobEnded();

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitializeComponent();

    // PageHost
    GameState& state() override { return state_; }
    void runJob(PageJob job) override;
    void runHandler(const std::function<void()>& handler) override;
    void listProfiles() override;
    void setStatus(const QString& text) override;

    // The load event: finds the game's folders before the window shows.
    void Form1_Load();
    // The end of a start-up that verified no folder: the closing box, then
    // the window closes without being shown.
    void closeUnverified();
    // An error escaping a handler or a job, in its box; the idle text back.
    void showError(const QString& description);
    // Every control of the pages that could start a job takes input, or none.
    void setJobControlsEnabled(bool enabled);

    GameState state_;
    bool loadDone_ = false;
    bool started_ = false; // the load event found the folders; without it the window never shows
    bool closed_ = false;
    bool busy_ = false;
    QString activity_;               // the running job's status text
    std::vector<QWidget*> disabled_; // what the running job took input from

    QLabel* lblUser = nullptr;
    TabControl* tabMain = nullptr;
    QStatusBar* status = nullptr;
    std::vector<Page*> pages_;
    JobRunner* runner_ = nullptr;
};

} // namespace Vantrim
