// The "Account Settings" page: "Update Profile" copies the settings files of
// one profile over another's and reports each file copied.

#include "app/Form1.h"
#include "app/OutputPane.h"
#include "platform/Dialogs.h"
#include "platform/LinkRefusal.h"
#include "profiles/AccountCopy.h"
#include "profiles/ProfileReport.h"

#include <QComboBox>

namespace Vantrim {

namespace fs = std::filesystem;

void Form1::btnUpdateProf_Click()
{
    const int source = cmbSrcProf->currentIndex();
    const int destination = cmbDestProf->currentIndex();
    const int count = static_cast<int>(profiles.size());
    if (source < 0 || destination < 0 || source == destination || source >= count || destination >= count)
        return;
    Activity activity(*this, QStringLiteral("Copying Settings"));
    const profiles::CopyReport report{
        .copied =
            [this](const fs::path& file) { appendToPane(txtAccount, QStringLiteral("\nMoved File: ") + profiles::pathQText(file)); },
        .failed =
            [](const fs::path& from, const fs::path& to, const platform::FileFailure& failure) {
                if (failure.throughLink())
                    return platform::showLinkRefusal(failure);
                platform::dialogs().message(QStringLiteral("Could Not Copy ") + profiles::pathQText(from) + QStringLiteral(" To ")
                                                + profiles::pathQText(to) + QLatin1Char('\n')
                                                + QString::fromStdString(failure.describe()) + profiles::adviceLine(failure),
                                            QString());
            },
    };
    const platform::FileFailure refused = profiles::copyAccountSettings(pDir, profiles[source].parent_path(),
                                                                        profiles[destination].parent_path(), report);
    if (refused.throughLink())
        platform::showLinkRefusal(refused);
    else if (refused.op == platform::FileOp::LockFolder)
        profiles::showProfileInUse(refused.path);
    else if (refused)
        platform::dialogs().message(QStringLiteral("Could Not Copy To ") + profiles::pathQText(profiles[destination].parent_path())
                                        + QLatin1Char('\n') + QString::fromStdString(refused.describe())
                                        + profiles::adviceLine(refused),
                                    QString());
    activity.end();
}

} // namespace Vantrim
