// The "Account Settings" page: "Update Profile" runs the job of
// profiles/ProfileJobs.h, which copies the settings files of one profile
// over another's and reports each file copied.

#include "app/Form1.h"
#include "app/PaneSink.h"
#include "profiles/ProfileJobs.h"

#include <QComboBox>

namespace Vantrim {

void Form1::btnUpdateProf_Click()
{
    const int source = cmbSrcProf->currentIndex();
    const int destination = cmbDestProf->currentIndex();
    const int count = static_cast<int>(profiles.size());
    if (source < 0 || destination < 0 || source == destination || source >= count || destination >= count)
        return;
    Activity activity(*this, QStringLiteral("Copying Settings"));
    PaneSink sink(txtAccount);
    profiles::updateProfile(pDir, profiles[source].parent_path(), profileNames[source], profiles[destination].parent_path(),
                            profileNames[destination], sink);
    sink.flush();
    activity.end();
}

} // namespace Vantrim
