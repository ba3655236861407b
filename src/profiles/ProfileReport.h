#pragma once
// What the profile jobs check before they start and say when they end:
// the settings file of the selected profile, and the boxes' words of a
// read or rewrite that did not end as done. The jobs of ProfileJobs.h use
// them.

#include "SettingsFile.h"
#include "platform/jobs/JobSink.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

// The text of the box that shows a failure with its description.
QString errorBoxText(const std::string& description);

// The box of a job that changed nothing because another copy of the program
// was changing the files of the profile folder `folder`.
inline const QString profileInUseCaption = QStringLiteral("Profile In Use");
QString profileInUseText(const fs::path& folder);
platform::JobMessage profileInUseMessage(const fs::path& folder);

// The box of a job that stopped before changing anything because the
// profile folder `folder` it opened no longer holds the profile picked as
// `expectedName` (ProfileEntry::profileName): it was renamed or exchanged
// since the list was made. `why`, when set, is the step that found it so
// (the folder or its Profile.con gone), shown on request.
inline const QString profileMovedCaption = QStringLiteral("Profile Moved");
platform::JobMessage profileMovedMessage(const fs::path& folder, const std::optional<std::string>& expectedName,
                                         const platform::FileFailure& why = {});

// The box of "Update Profile" when both folders opened are one folder
// (a link in the Profiles folder to another profile, say).
platform::JobMessage sameProfileMessage(const fs::path& source, const fs::path& destination);

// One line saying that `file` was replaced but lacks what `notKept` names
// (platform::ReplaceNotes::notKept); empty when it lacks nothing.
QString notKeptLine(const fs::path& file, const std::string& notKept);
// One line saying that `file` was replaced and which step failed afterwards.
QString failedAfterReplaceLine(const fs::path& file, const platform::FileFailure& afterwards);

// After a rewrite of `settingsFile` that failed without changing it, the
// line that says so ("General.con Was Not Changed"); empty otherwise.
QString notChangedText(const SettingsResult& result, const fs::path& settingsFile);

// Tells `sink` how a read or rewrite of `settingsFile` ended: the
// file-not-found box, the box of a link not followed, the box of a profile
// in use, or `failedText` followed by the advice for the failure (with
// `details` on request) when it failed; nothing when it was done. Returns
// the job's outcome.
platform::JobOutcome reportOutcome(const SettingsResult& result, const fs::path& settingsFile, platform::JobSink& sink,
                                   const QString& failedText, const QString& details = QString());

// The settings file of the profile at index `k` of a profile list, when one
// is selected (k >= 0), the Profiles folder exists and so does the file.
std::optional<fs::path> selectedSettingsFile(int k, const fs::path& perUserDir, const std::vector<fs::path>& table);

} // namespace Vantrim::profiles
