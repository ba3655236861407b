#pragma once
// The "Account Settings" page: "Update Profile" copies the settings files of
// one profile over another's.

#include "Page.h"

namespace Vantrim {

class AccountSettingsPage : public Page {
    Q_OBJECT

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

} // namespace Vantrim
