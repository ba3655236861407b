// The "  Graphics Cache" page: "Show Files" and "Cleanse Files". The
// handlers sequence the window (status text, buttons, pane) around the walk
// of caches/CacheCleaning.h and write each item's line as the walk hands it
// over, in the words of caches/CacheReport.h.

#include "app/Form1.h"
#include "app/OutputPane.h"
#include "caches/CacheCleaning.h"
#include "caches/CacheReport.h"

#include <QPushButton>

namespace Vantrim {

using caches::CacheItem;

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
    const caches::GraphicsWords& words = cleanse ? caches::cleanseWords() : caches::showWords();
    setPaneText(txtResults, QString());
    PaneBatch pane(txtResults);
    pane << QStringLiteral("\nFiles Found:  \n\n");
    Activity activity(*this, words.activity);

    std::optional<QString> problem;
    const auto cache = caches::openCache(pDir, caches::graphicsCacheBelow(), cleanse, QStringLiteral("graphics cache"), problem);
    if (problem) {
        // Nothing was walked, so the buttons stay as they are.
        delCtr = 0;
        pane << QStringLiteral("\n") + *problem << caches::summary(delCtr, words.summary);
        pane.flush();
        activity.end();
        return;
    }

    btnExit->setEnabled(false);
    if (!cleanse)
        btnCleanse->setEnabled(false);
    delCtr = 0;
    int failed = 0;
    platform::FailureReasons reasons;
    try {
        failed = caches::walkGraphicsCache(cache, words.mode, [&](const CacheItem& item) {
            const bool file = item.kind == CacheItem::Kind::File;
            if (item.failure) {
                reasons.add(item.failure);
                pane << (file ? words.failedFile : words.failedFolder) + caches::failureText(item);
                return;
            }
            ++delCtr;
            pane << (file ? words.file : words.folder) << caches::nameText(item.path);
        });
    } catch (...) {
        // An unexpected error (reported by the window) leaves the tab usable.
        btnExit->setEnabled(true);
        btnCleanse->setEnabled(true);
        throw;
    }
    pane << caches::summary(delCtr, words.summary);
    pane.flush();
    activity.end();

    btnExit->setEnabled(true);
    if (!cleanse) {
        btnCleanse->setEnabled(true);
    } else if (failed == 0) {
        // One complete cleanse per run; one that left items behind can be
        // tried again once the game has let go of them.
        btnCleanse->setEnabled(false);
        btnView->setEnabled(false);
    }
    caches::reportFailures(failed, reasons, words.failedVerb, QStringLiteral("Graphics Cache"));
}

} // namespace Vantrim
