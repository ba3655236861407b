// Handlers of the graphics cache and logo cache tabs. They sequence the
// window (status text, buttons, pane) around the walks of CacheCleaning and
// write each item's line as the walk hands it over.

#include "CacheCleaning.h"
#include "app/Form1.h"
#include "app/OutputPane.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/LinkRefusal.h"
#include "platform/SafeDelete.h"

#include <QPushButton>

namespace Vantrim {

namespace {

namespace fs = std::filesystem;
using caches::CacheItem;

// What one graphics cache job says.
struct GraphicsWords {
    QString activity;
    QString file;         // before the name of a file
    QString folder;       // before the name of a subfolder
    QString summary;      // after the count
    QString failedFile;   // before a file that failed
    QString failedFolder; // before a subfolder that failed
    QString failedVerb;   // in the box after the job
    caches::WalkMode mode;
};

const GraphicsWords showWords{
    QStringLiteral("Searching Graphics Cache"),   QStringLiteral("\nFile:  "),
    QStringLiteral("\nDirectory: "),              QStringLiteral(" Files/Directories Found"),
    QStringLiteral("\nCould Not List:  "),        QStringLiteral("\nCould Not List Directory: "),
    QStringLiteral("Listed"),                     caches::WalkMode::List,
};
const GraphicsWords cleanseWords{
    QStringLiteral("Cleaning Graphics Cache"),    QStringLiteral("\nDeleted:  "),
    QStringLiteral("\nDeleted Directory: "),      QStringLiteral(" Files Deleted"),
    QStringLiteral("\nCould Not Delete:  "),      QStringLiteral("\nCould Not Delete Directory: "),
    QStringLiteral("Deleted"),                    caches::WalkMode::Delete,
};

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString nameText(const fs::path& path)
{
    return utf8(platform::nameOf(path));
}

// "name (reason)" for an item that failed; when an entry inside it failed,
// the reason names that entry.
QString failureText(const CacheItem& item)
{
    QString reason = utf8(platform::systemErrorText(item.error));
    if (item.failedAt != item.path)
        reason = utf8(platform::pathText(item.failedAt.lexically_relative(item.path))) + QStringLiteral(": ") + reason;
    return nameText(item.path) + QStringLiteral(" (") + reason + QStringLiteral(")");
}

QString summary(int count, const QString& words)
{
    return QStringLiteral("\n\n") + QString::number(count) + words;
}

// The cache folder `below` the per-user folder, opened, with its
// subfolders; for deleting, never through a link. When the folder is
// missing or cannot be read, or a link stands on the way to it, `problem`
// says so, naming it; a link is shown in a box as well.
caches::CacheListing listCache(const fs::path& perUserDir, const fs::path& below, bool deleting, const QString& kind,
                               QString& problem)
{
    const fs::path folder = perUserDir / below;
    const QString where = utf8(platform::pathText(folder));
    if (!platform::folderExists(folder)) {
        problem = QStringLiteral("No ") + kind + QStringLiteral(" folder was found at ") + where;
        return {};
    }
    platform::FileFailure failure;
    std::error_code ec;
    auto cache = deleting ? caches::listCacheForDeleting(perUserDir, below, failure) : caches::listCache(folder, ec);
    if (ec)
        failure = {platform::FileOp::ListFolder, folder, ec};
    if (failure.throughLink()) {
        problem = platform::linkRefusalLine(failure);
        platform::showLinkRefusal(failure);
    } else if (failure) {
        problem = QStringLiteral("Could not read ") + where + QStringLiteral(": ")
                  + utf8(platform::systemErrorText(failure.error));
    }
    return cache;
}

// After a job that left items behind: how many, and what to do.
void reportFailures(int failed, const QString& verb, const QString& caption)
{
    if (failed == 0)
        return;
    platform::dialogs().message(QStringLiteral("%1 %2 Could Not Be %3.\nClose Battlefield 2 And Try Again.")
                                    .arg(failed)
                                    .arg(failed == 1 ? QStringLiteral("Item") : QStringLiteral("Items"), verb),
                                caption);
}

} // namespace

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
    const GraphicsWords& words = cleanse ? cleanseWords : showWords;
    setPaneText(txtResults, QString());
    PaneBatch pane(txtResults);
    pane << QStringLiteral("\nFiles Found:  \n\n");
    Activity activity(*this, words.activity);

    QString problem;
    const auto cache = listCache(pDir, caches::graphicsCacheBelow(), cleanse, QStringLiteral("graphics cache"), problem);
    if (!problem.isEmpty()) {
        // Nothing was walked, so the buttons stay as they are.
        delCtr = 0;
        pane << QStringLiteral("\n") + problem << summary(delCtr, words.summary);
        pane.flush();
        activity.end();
        return;
    }

    btnExit->setEnabled(false);
    if (!cleanse)
        btnCleanse->setEnabled(false);
    delCtr = 0;
    int failed = 0;
    try {
        failed = caches::walkGraphicsCache(cache, words.mode, [&](const CacheItem& item) {
            const bool file = item.kind == CacheItem::Kind::File;
            if (item.error) {
                pane << (file ? words.failedFile : words.failedFolder) + failureText(item);
                return;
            }
            ++delCtr;
            pane << (file ? words.file : words.folder) << nameText(item.path);
        });
    } catch (...) {
        // An unexpected error (reported by the window) leaves the tab usable.
        btnExit->setEnabled(true);
        btnCleanse->setEnabled(true);
        throw;
    }
    pane << summary(delCtr, words.summary);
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
    reportFailures(failed, words.failedVerb, QStringLiteral("Graphics Cache"));
}

void Form1::btnCleanLogo_Click()
{
    // The activity is on show before the cache is listed.
    Activity activity(*this, QStringLiteral("Cleaning Logo Cache"));
    QString problem;
    const auto cache = listCache(pDir, caches::logoCacheBelow(), true, QStringLiteral("logo cache"), problem);
    PaneBatch pane(txtLogoResults);
    pane << QStringLiteral("Files Found:  \n\n");
    delCtr = 0;

    int failed = 0;
    if (problem.isEmpty()) {
        failed = caches::deleteFolders(cache, [&](const CacheItem& item) {
            if (item.error) {
                pane << QStringLiteral("Could Not Delete:  ") + failureText(item) + QStringLiteral("\n");
                return;
            }
            ++delCtr;
            pane << QStringLiteral("Deleted:  ") << nameText(item.path) << QStringLiteral("\n");
        });
    } else {
        pane << problem + QStringLiteral("\n");
    }
    pane << summary(delCtr, QStringLiteral(" Files Deleted"));
    pane.flush();
    activity.end();

    // Only a complete cleanse ends the tab's work for this run.
    if (problem.isEmpty() && failed == 0)
        btnCleanLogo->setEnabled(false);
    reportFailures(failed, QStringLiteral("Deleted"), QStringLiteral("Logo Cache"));
}

} // namespace Vantrim
