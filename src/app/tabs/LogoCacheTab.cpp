// The "Logo Cache" page: "Cleanse Logos" deletes every subfolder of the
// logo cache and reports each one.

#include "app/Form1.h"
#include "app/OutputPane.h"
#include "caches/CacheCleaning.h"
#include "caches/CacheReport.h"

#include <QPushButton>

namespace Vantrim {

using caches::CacheItem;

void Form1::btnCleanLogo_Click()
{
    // The activity is on show before the cache is listed.
    Activity activity(*this, QStringLiteral("Cleaning Logo Cache"));
    std::optional<QString> problem;
    const auto cache = caches::openCache(pDir, caches::logoCacheBelow(), true, QStringLiteral("logo cache"), problem);
    PaneBatch pane(txtLogoResults);
    pane << QStringLiteral("Files Found:  \n\n");
    delCtr = 0;

    int failed = 0;
    platform::FailureReasons reasons;
    if (!problem) {
        failed = caches::deleteFolders(cache, [&](const CacheItem& item) {
            if (item.failure) {
                reasons.add(item.failure);
                pane << QStringLiteral("Could Not Delete:  ") + caches::failureText(item) + QStringLiteral("\n");
                return;
            }
            ++delCtr;
            pane << QStringLiteral("Deleted:  ") << caches::nameText(item.path) << QStringLiteral("\n");
        });
    } else {
        pane << *problem + QStringLiteral("\n");
    }
    pane << caches::summary(delCtr, QStringLiteral(" Files Deleted"));
    pane.flush();
    activity.end();

    // Only a complete cleanse ends the tab's work for this run.
    if (!problem && failed == 0)
        btnCleanLogo->setEnabled(false);
    caches::reportFailures(failed, reasons, QStringLiteral("Deleted"), QStringLiteral("Logo Cache"));
}

} // namespace Vantrim
