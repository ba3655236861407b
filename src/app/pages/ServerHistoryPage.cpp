// The "Server History" page: "Clean History" drops a profile's server-history
// lines from its General.con.

#include "PageList.h"

#include "app/Layout.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileReport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace Vantrim {

class ServerHistoryPage : public Page {
public:
    static const PagePlan layout;

    explicit ServerHistoryPage(PageHost& host);

    void profilesListed(const QStringList& names) override;

private:
    void cleanHistory();

    QLabel* heading_;
    QLabel* profileLabel_;
    QComboBox* profile_;
    QPushButton* clean_;
    QPushButton* exit_;
    OutputPane* report_;
};

const PagePlan ServerHistoryPage::layout{
    "tabGeneral",
    QStringLiteral("Server History"),
    {
        {"lblHistory", {48, 12, 474, 23}, AnchorTopLeftRight, ControlFont::CourierNew975, 13},
        {"lblProfHistory", {72, 44, 90, 23}, AnchorTopLeftRight, ControlFont::MsSansSerif12, 12},
        {"cmbHistory", {184, 44, 306, 23}, AnchorTopLeftRight, ControlFont::Inherited, 11},
        {"btnCleanHistory", {80, 80, 168, 23}, AnchorTopLeft, ControlFont::Inherited, 17},
        {"btnExit3", {328, 80, 168, 23}, AnchorTopRight, ControlFont::Inherited, 18},
        {"txtHistory", {32, 120, 506, 345}, AnchorAll, ControlFont::TimesNewRoman9, 14},
    },
};

ServerHistoryPage::ServerHistoryPage(PageHost& host) : Page(host, layout)
{
    heading_ = heading("lblHistory", QStringLiteral("Clean Server History"));
    profileLabel_ = fieldLabel("lblProfHistory", QStringLiteral("Profile:"));
    profile_ = profileList("cmbHistory", profileLabel_);
    clean_ = button("btnCleanHistory", QStringLiteral("Clean History"));
    exit_ = exitButton("btnExit3");
    report_ = pane("txtHistory", false, heading_);
    finishLayout();
    wire(clean_, &ServerHistoryPage::cleanHistory);
}

void ServerHistoryPage::profilesListed(const QStringList& names)
{
    profile_->addItems(names);
    profile_->setCurrentIndex(-1);
}

void ServerHistoryPage::cleanHistory()
{
    const std::optional<std::filesystem::path> settingsFile =
        profiles::selectedSettingsFile(profile_->currentIndex(), state().perUserFolder, state().profiles);
    if (!settingsFile)
        return;
    host().runJob({
        QStringLiteral("Cleaning Server History"),
        report_,
        [folder = state().perUserFolder, file = *settingsFile,
         name = state().profileNames[profile_->currentIndex()]](platform::JobSink& sink) {
            return profiles::cleanHistory(folder, file, name, sink);
        },
    });
}

// The page as the page list (PageList.cpp) names it.
extern const PageListEntry serverHistoryPage{ServerHistoryPage::layout,
                                             [](PageHost& host) -> Page* { return new ServerHistoryPage(host); }};

} // namespace Vantrim
