#include "LinkRefusal.h"

#include "Dialogs.h"
#include "FileSystem.h"

namespace Vantrim::platform {

namespace {

QString text(const fs::path& path)
{
    return QString::fromStdString(pathText(path));
}

} // namespace

QString linkRefusalLine(const FileFailure& refusal)
{
    QString line = text(refusal.path) + QStringLiteral(" is a link");
    if (refusal.linkTarget && !refusal.linkTarget->empty())
        line += QStringLiteral(" to ") + text(*refusal.linkTarget);
    return line + QStringLiteral(". Nothing was changed.");
}

QString linkRefusalText(const FileFailure& refusal)
{
    return linkRefusalLine(refusal)
           + QStringLiteral("\n\nVantrim never deletes, writes or renames anything through a link, so that files "
                            "outside the Battlefield 2 folders are never touched. To let Vantrim do this job, put "
                            "the real folder in the link's place.");
}

void showLinkRefusal(const FileFailure& refusal)
{
    dialogs().message(linkRefusalText(refusal), linkRefusalCaption);
}

} // namespace Vantrim::platform
