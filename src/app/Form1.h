#pragma once
// The program's one window: every control, the shared state and one handler
// per user action. The handlers live in tabs/, one file a page (and one for
// the start-up); each runs its job, a plain function of src/discovery,
// src/caches, src/profiles or src/movies, with a PaneSink, then sets the
// status text and the buttons.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;

namespace Vantrim {

class DataGrid;
class FavouritesTable;
class OutputPane;
class TabControl;

class Form1 : public QWidget {
    Q_OBJECT

public:
    Form1();
    ~Form1() override;

    // The status bar's text when no job runs.
    static const QString idleText;

    // Text of the status bar.
    QString statusText() const;

    // Read-only views of the shared state, for tests and benchmarks.
    const std::filesystem::path& perUserFolder() const { return pDir; }
    const std::filesystem::path& movieSearchFolder() const { return bf2Dir; }
    bool installFolderVerified() const { return found; }
    const std::vector<std::filesystem::path>& profileTable() const { return profiles; }
    int itemCount() const { return delCtr; }

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitializeComponent();
    // Runs `handler` through runHandler on every click of `button`.
    void wire(QPushButton* button, void (Form1::*handler)());
    // Runs a handler; an error escaping it is shown as "Error: " and its
    // description in words (never a bare exception name), and the status
    // bar goes back to the idle text.
    void runHandler(void (Form1::*handler)());

    void setStatus(const QString& text);

    // A job's activity, from construction to end(): its text in the status
    // bar, painted at once, and the wait cursor. The job holds the window's
    // one thread, so the text is painted straight away instead of being left
    // to the event loop, which would also let clicks in. A job that fails
    // or throws before end() gets its normal cursor back all the same; the
    // idle text then comes from runHandler, after its box.
    class Activity {
    public:
        Activity(Form1& form, const QString& text);
        ~Activity();
        Activity(const Activity&) = delete;
        Activity& operator=(const Activity&) = delete;
        // The job's end: the idle text, painted, and the normal cursor.
        void end();

    private:
        Form1& form_;
        bool running_ = true;
    };

    // Handlers, one per user action.
    void Form1_Load();
    // The end of a start-up that verified no folder: the closing box, then
    // the window closes without being shown.
    void closeUnverified();
    void btnView_Click();
    void btnCleanse_Click();
    void btnCleanLogo_Click();
    void tabFav_Click();
    void cmbProfiles_SelectedIndexChanged();
    void btnApplyChanges_Click();
    void btnCleanHistory_Click();
    void btnUpdateProf_Click();
    void btnFindFolder_Click();
    void btnRenameMovies_Click();
    void btnExit_Click();

    // Sets where the movie folder is sought: below `root`, in its subfolder
    // `subfolder` (empty: the root itself).
    void setMovieSearchFolder(const std::filesystem::path& root, const std::filesystem::path& subfolder = {});

    // The graphics cache walk shared by "Show Files" and "Cleanse Files".
    void graphicsCacheJob(bool cleanse);

    // Lasting state.
    std::filesystem::path pDir;   // the game's per-user folder; empty until discovery sets it
    std::filesystem::path bf2Dir; // folder below which the movie folder is sought; empty = unset
    // bf2Dir in its two parts: the trusted root the player chose (or the
    // registry named), and the subfolder of it that the "mods" rule
    // selected (empty: the root itself), which is never gone through when
    // it is a link.
    std::filesystem::path bf2Root;
    std::filesystem::path bf2Subfolder;
    bool found = false;           // "Find BF2 Folder" verified a folder in this run
    bool FAV = false;             // the profile lists have been filled
    std::vector<std::filesystem::path> profiles; // entry k: General.con of list entry k
    // entry k: the name Profile.con gave list entry k (ProfileEntry::profileName)
    std::vector<std::optional<std::string>> profileNames;
    int delCtr = 0;               // item counter of the cache jobs

    bool loadDone_ = false;
    bool started_ = false; // the load event found the folders; without it the window never shows
    bool closed_ = false;

    // Controls, named as their fields.
    QLabel* lblUser = nullptr;
    TabControl* tabMain = nullptr;
    QStatusBar* status = nullptr;

    QWidget* tabGraphics = nullptr;
    QWidget* tabAccount = nullptr;
    QWidget* tabGeneral = nullptr;
    QWidget* tabFav = nullptr;
    QWidget* tabLogo = nullptr;
    QWidget* tabMovies = nullptr;

    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* lblHistory = nullptr;
    QLabel* lblMovies = nullptr;
    QLabel* lblProfHistory = nullptr;
    QLabel* lblSrcProf = nullptr;
    QLabel* lblDestProf = nullptr;
    QLabel* lblProfile = nullptr;

    QPushButton* btnView = nullptr;
    QPushButton* btnCleanse = nullptr;
    QPushButton* btnCleanLogo = nullptr;
    QPushButton* btnCleanHistory = nullptr;
    QPushButton* btnUpdateProf = nullptr;
    QPushButton* btnApplyChanges = nullptr;
    QPushButton* btnResetFavs = nullptr;
    QPushButton* btnFindFolder = nullptr;
    QPushButton* btnRenameMovies = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnExit1 = nullptr;
    QPushButton* btnExit2 = nullptr;
    QPushButton* btnExit3 = nullptr;
    QPushButton* btnExit4 = nullptr;

    OutputPane* txtResults = nullptr;
    OutputPane* txtLogoResults = nullptr;
    OutputPane* txtHistory = nullptr;
    OutputPane* txtAccount = nullptr;
    OutputPane* txtMovies = nullptr;

    QComboBox* cmbProfiles = nullptr;
    QComboBox* cmbSrcProf = nullptr;
    QComboBox* cmbDestProf = nullptr;
    QComboBox* cmbHistory = nullptr;

    DataGrid* tblFavs = nullptr;
    FavouritesTable* dataServ = nullptr;
};

} // namespace Vantrim
