// The "Account Settings" page: "Update Profile" copies the settings files of
// one profile over another's.

#include "PageList.h"

#include "app/Layout.h"
#include "profiles/ProfileJobs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace Vantrim {

class AccountSettingsPage : public Page {
public:
    static const PagePlan layout;

    explicit AccountSettingsPage(PageHost& host);

    void profilesListed(const QStringList& names) override;

private:
    void updateProfile();

    QLabel* heading_;
    QLabel* sourceLabel_;
    QComboBox* source_;
    QLabel* destinationLabel_;
    QComboBox* destination_;
    QPushButton* update_;
    QPushButton* exit_;
    OutputPane* report_;
};

// The constructor's helpers look each control up by the string at the start of its entry here
// ("label1", "cmbSrcProf" and so on), so a name changed here must change there too.
const PagePlan AccountSettingsPage::layout{
    "tabAccount",
    QStringLiteral("Account Settings"),
    {
        {"label1", {48, 12, 474, 23}, AnchorTopLeftRight, ControlFont::CourierNew975, 10},
        {"lblSrcProf", {48, 44, 122, 23}, AnchorTopLeftRight, ControlFont::MsSansSerif12, 4},
        {"cmbSrcProf", {192, 44, 306, 23}, AnchorTopLeftRight, ControlFont::Inherited, 3},
        {"lblDestProf", {48, 84, 122, 23}, AnchorTopLeftRight, ControlFont::MsSansSerif12, 6},
        {"cmbDestProf", {192, 84, 306, 23}, AnchorTopLeftRight, ControlFont::Inherited, 5},
        {"btnUpdateProf", {64, 124, 178, 23}, AnchorTopLeft, ControlFont::Inherited, 7},
        {"btnExit2", {328, 124, 178, 23}, AnchorTopRight, ControlFont::Inherited, 8},
        {"txtAccount", {32, 160, 506, 305}, AnchorAll, ControlFont::Inherited, 9},
    },
};

AccountSettingsPage::AccountSettingsPage(PageHost& host) : Page(host, layout)
{
    heading_ = heading("label1", QStringLiteral("Copy Account Settings To A Different Account"));
    sourceLabel_ = fieldLabel("lblSrcProf", QStringLiteral("Source Profile:"));
    source_ = profileList("cmbSrcProf", sourceLabel_);
    destinationLabel_ = fieldLabel("lblDestProf", QStringLiteral("Dest Profile:"));
    destination_ = profileList("cmbDestProf", destinationLabel_);
    update_ = button("btnUpdateProf", QStringLiteral("Update Profile"));
    exit_ = exitButton("btnExit2");
    report_ = pane("txtAccount", false, heading_);
    finishLayout();
    wire(update_, &AccountSettingsPage::updateProfile);
}

// Both lists get the same names in the same order, and updateProfile uses the chosen index
// directly in state().profiles and state().profileNames. The index -1 leaves both lists with
// nothing chosen, so Update Profile does nothing until the player picks two profiles.
void AccountSettingsPage::profilesListed(const QStringList& names)
{
    for (QComboBox* list : {source_, destination_}) {
        list->addItems(names);
        list->setCurrentIndex(-1);
    }
}

void AccountSettingsPage::updateProfile()
{
    const int source = source_->currentIndex();
    const int destination = destination_->currentIndex();
    const auto& profiles = state().profiles;
    const int count = static_cast<int>(profiles.size());
    // The job runs only with two different valid choices. Nothing chosen (-1), one profile on both
    // sides, or an index past the profile list returns quietly: with three names listed but two
    // profiles held, index 2 stops here.
    if (source < 0 || destination < 0 || source == destination || source >= count || destination >= count)
        return;
    // The job gets copies of the per-user folder, both profiles' parent folders and both names,
    // taken now. A change to the state while the worker runs does not alter what it copies.
    host().runJob({
        QStringLiteral("Copying Settings"),
        report_,
        [folder = state().perUserFolder, from = profiles[source].parent_path(), fromName = state().profileNames[source],
         to = profiles[destination].parent_path(), toName = state().profileNames[destination]](platform::JobSink& sink) {
            return profiles::updateProfile(folder, from, fromName, to, toName, sink);
        },
    });
}

// The page as the page list (PageList.cpp) names it.
extern const PageListEntry accountSettingsPage{AccountSettingsPage::layout,
                                               [](PageHost& host) -> Page* { return new AccountSettingsPage(host); }};

} // namespace Vantrim
