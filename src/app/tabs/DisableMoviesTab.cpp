// The "Disable Movies" page: "Find BF2 Folder" verifies the install folder
// and "Rename Movies" renames its movie folder. They report only in the
// page's pane (and in a box when a link stands in the way).

#include "app/Form1.h"
#include "app/OutputPane.h"
#include "movies/Movies.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/LinkRefusal.h"
#include "platform/RegistrySource.h"

#include <QStringList>

namespace Vantrim {

namespace {

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(platform::displayPath(path));
}

} // namespace

void Form1::setMovieSearchFolder(const std::filesystem::path& root, const std::filesystem::path& subfolder)
{
    bf2Root = root;
    bf2Subfolder = subfolder;
    bf2Dir = subfolder.empty() ? root : root / subfolder;
}

void Form1::btnFindFolder_Click()
{
    const auto picked = platform::dialogs().pickFolder();
    if (!picked)
        return;
    const movies::FindResult result = movies::findModsFolder(*picked);
    if (result.failure) {
        // Nothing changes but the pane.
        setPaneText(txtMovies, QStringLiteral("Could Not Read ") + text(*picked)
                                   + QStringLiteral(": ") + QString::fromStdString(platform::systemErrorText(result.failure.error)));
        return;
    }
    if (result.match) {
        setMovieSearchFolder(*picked, result.match->filename());
        found = true;
    }
    // Any success in this run counts, not only this one.
    setPaneText(txtMovies, found ? QStringLiteral("Verified Battlefield 2 Directory")
                                 : QStringLiteral("Could Not Verify Battlefield 2 Directory"));
}

void Form1::btnRenameMovies_Click()
{
    movies::MovieLookup lookup;
    switch (movies::renameRule(found, bf2Root, bf2Subfolder, lookup)) {
    case movies::RenameRule::Rename: {
        appendToPane(txtMovies, QStringLiteral("\nDisabling Movies"));
        if (!lookup.ambiguous.empty()) {
            // The game cannot tell which one it uses, so neither is renamed.
            QStringList names;
            for (const platform::EntryName& name : lookup.ambiguous)
                names << QString::fromStdString(platform::displayPath(name));
            appendToPane(txtMovies, QStringLiteral("\nCould Not Disable Movies: ") + text(lookup.ambiguousIn)
                                        + QStringLiteral(": ") + names.join(QStringLiteral(", "))
                                        + QStringLiteral(" differ only in case"));
            break;
        }
        const platform::FileFailure failure = movies::disableMovies(lookup);
        if (!failure) {
            appendToPane(txtMovies, QStringLiteral("\nSuccessfully Disabled Movies"));
            break;
        }
        const QString where = text(failure.path);
        appendToPane(txtMovies, QStringLiteral("\nCould Not Disable Movies: ")
                                    + (failure.throughLink()                     ? platform::linkRefusalLine(failure)
                                       : failure.error == std::errc::file_exists ? where + QStringLiteral(" already exists")
                                                                                 : where + QStringLiteral(": ")
                                                                                       + QString::fromStdString(platform::systemErrorText(failure.error))));
        if (failure.throughLink())
            platform::showLinkRefusal(failure);
        const std::string advice =
            platform::windowsAdviceText(failure, platform::JobFolder::Install, platform::systemFacts());
        if (!advice.empty())
            appendToPane(txtMovies, QStringLiteral("\n") + QString::fromStdString(advice));
        break;
    }
    case movies::RenameRule::FindFirst:
        appendToPane(txtMovies, QStringLiteral("\nPlease Find BF2 Directory First"));
        break;
    case movies::RenameRule::AlreadyDisabled:
        appendToPane(txtMovies, QStringLiteral("\nMovies Have Already Been Disabled"));
        break;
    case movies::RenameRule::Nothing:
        break;
    }
}

} // namespace Vantrim
