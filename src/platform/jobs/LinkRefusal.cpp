/*
 * Builds what the player is told when a step is refused at a link: a pane line naming the link
 * and, when known, where it leads; a box text that adds why nothing was done and what to do; and
 * the box with its fixed caption. Whether the refused step was on a single file picks the wording
 * of both.
 */
#include "LinkRefusal.h"

#include "platform/text/ShownText.h"

namespace Vantrim::platform {

namespace {

// A link refused where a job would have read or replaced a single file; the
// job goes on with its other files.
bool refusedAtFile(const FileFailure& refusal)
{
    // Reading, writing, replacing or copying one file is refused at that file, and the job goes
    // on; every other operation counts as a folder step, so the text says nothing was changed and
    // asks for the real folder.
    return refusal.op == FileOp::OpenRead || refusal.op == FileOp::OpenWrite || refusal.op == FileOp::Replace
           || refusal.op == FileOp::CopyFile;
}

} // namespace

QString linkRefusalLine(const FileFailure& refusal)
{
    QString line = shownPath(refusal.path) + QStringLiteral(" is a link");
    if (refusal.linkTarget && !refusal.linkTarget->empty())
        line += QStringLiteral(" to ") + shownPath(*refusal.linkTarget);
    return line + (refusedAtFile(refusal) ? QStringLiteral(". It was left as it is.") : QStringLiteral(". Nothing was changed."));
}

QString linkRefusalText(const FileFailure& refusal)
{
    return linkRefusalLine(refusal)
           + QStringLiteral("\n\nVantrim never deletes, writes or renames anything through a link, so that files "
                            "outside the Battlefield 2 folders are never touched. To let Vantrim do this job, put "
                            "the real ")
           + (refusedAtFile(refusal) ? QStringLiteral("file") : QStringLiteral("folder")) + QStringLiteral(" in the link's place.");
}

JobMessage linkRefusalMessage(const FileFailure& refusal)
{
    return {linkRefusalText(refusal), linkRefusalCaption};
}

} // namespace Vantrim::platform
