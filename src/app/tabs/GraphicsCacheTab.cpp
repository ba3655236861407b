// The "  Graphics Cache" page: "Show Files" and "Cleanse Files". The
// handlers run the jobs of caches/CacheJobs.h into the page's pane and set
// the status text and the buttons around them.

#include "app/Form1.h"
#include "app/PaneSink.h"
#include "caches/CacheJobs.h"
#include "caches/CacheReport.h"

#include <QPushButton>
#include <QScopeGuard>

namespace Vantrim {

void Form1::btnView_Click()
{
    graphicsCacheJob(false);
}

void Form1::btnCleanse_Click()
{
    graphicsCacheJob(true);
}

void Form1::graphicsCacheJob(bool cleanse)
{
    PaneSink sink(txtResults);
    Activity activity(*this, (cleanse ? caches::cleanseWords() : caches::showWords()).activity);
    btnExit->setEnabled(false);
    if (!cleanse)
        btnCleanse->setEnabled(false);
    // An unexpected error (reported by the window) leaves the tab usable.
    auto usable = qScopeGuard([this] {
        btnExit->setEnabled(true);
        btnCleanse->setEnabled(true);
    });
    delCtr = 0;
    const platform::JobResult result = cleanse ? caches::cleanseFiles(pDir, sink) : caches::showFiles(pDir, sink);
    usable.dismiss();
    delCtr = result.count;
    sink.flush();
    activity.end();

    btnExit->setEnabled(true);
    if (!cleanse) {
        btnCleanse->setEnabled(true);
    } else if (result.outcome == platform::JobOutcome::Done) {
        // One complete cleanse per run; one that left items behind, or
        // found no cache to walk, can be tried again.
        btnCleanse->setEnabled(false);
        btnView->setEnabled(false);
    }
    platform::showClosing(sink, result);
}

} // namespace Vantrim
