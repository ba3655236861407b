// The "Server History" page: "Clean History" drops a profile's server-history
// lines from its General.con and reports each server removed.

#include "app/Form1.h"
#include "app/OutputPane.h"
#include "platform/FileSystem.h"
#include "profiles/History.h"
#include "profiles/ProfileReport.h"
#include "profiles/SettingsFile.h"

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
    setPaneText(txtHistory, QString());
    PaneBatch pane(txtHistory);
    profiles::HistoryLineHandler handler([&pane](std::string_view serverName) {
        pane << QStringLiteral("Removed: ")
             << (platform::showsAsItself(serverName) ? QString::fromLatin1(serverName.data(), qsizetype(serverName.size()))
                                                     : QString::fromStdString(platform::displayText(serverName)))
             << QStringLiteral("\n");
    });
    const profiles::SettingsResult result = profiles::RewriteSettingsFile(pDir, *settingsFile, handler);
    // The servers named so far were read, not removed, when the rewrite failed.
    if (const QString notChanged = profiles::notChangedText(result, *settingsFile); !notChanged.isEmpty())
        pane << notChanged << QStringLiteral("\n");
    pane.flush(); // the lines removed so far are on show when a box tells of a failure
    // The box says only "Error"; which file failed and why is there on request.
    profiles::reportOutcome(result, *settingsFile, QStringLiteral("Error"), QString::fromStdString(result.description));
    activity.end();
}

} // namespace Vantrim
