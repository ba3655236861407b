// The "Logo Cache" page: "Cleanse Logos" runs the job of caches/CacheJobs.h
// into the page's pane.

#include "app/Form1.h"
#include "app/PaneSink.h"
#include "caches/CacheJobs.h"

#include <QPushButton>

namespace Vantrim {

void Form1::btnCleanLogo_Click()
{
    // The activity is on show before the cache is listed.
    Activity activity(*this, QStringLiteral("Cleaning Logo Cache"));
    PaneSink sink(txtLogoResults);
    delCtr = 0;
    const platform::JobResult result = caches::cleanseLogos(pDir, sink);
    delCtr = result.count;
    sink.flush();
    activity.end();

    // Only a complete cleanse ends the tab's work for this run.
    if (result.outcome == platform::JobOutcome::Done)
        btnCleanLogo->setEnabled(false);
    platform::showClosing(sink, result);
}

} // namespace Vantrim
