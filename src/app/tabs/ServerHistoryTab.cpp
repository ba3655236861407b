// The "Server History" page: "Clean History" runs the job of
// profiles/ProfileJobs.h, which drops a profile's server-history lines from
// its General.con and reports each server removed.

#include "app/Form1.h"
#include "app/PaneSink.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileReport.h"

#include <QComboBox>

#include <optional>

namespace Vantrim {

namespace fs = std::filesystem;

void Form1::btnCleanHistory_Click()
{
    const std::optional<fs::path> settingsFile = profiles::selectedSettingsFile(cmbHistory->currentIndex(), pDir, profiles);
    if (!settingsFile)
        return;
    Activity activity(*this, QStringLiteral("Cleaning Server History"));
    PaneSink sink(txtHistory);
    profiles::cleanHistory(pDir, *settingsFile, profileNames[cmbHistory->currentIndex()], sink);
    sink.flush();
    activity.end();
}

} // namespace Vantrim
