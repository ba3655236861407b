#pragma once
// What the player is told when a job stops at a link: below the game's
// folders nothing is ever deleted, written or renamed through a link, so a
// job that would have gone through one changes nothing and says so.

#include "platform/fence/FileFailure.h"
#include "JobSink.h"

#include <QString>

namespace Vantrim::platform {

inline const QString linkRefusalCaption = QStringLiteral("Link Not Followed");

// The box's text: the link, where it leads, why nothing was done, and what
// the player can do about it.
QString linkRefusalText(const FileFailure& refusal);

// One line for a job's pane: the link and where it leads.
QString linkRefusalLine(const FileFailure& refusal);

// The box's words, for a job's sink.
JobMessage linkRefusalMessage(const FileFailure& refusal);

} // namespace Vantrim::platform
