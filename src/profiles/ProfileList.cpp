#include "ProfileList.h"

#include "SettingsFile.h"

namespace Vantrim::profiles {

fs::path profilesFolder(const fs::path& perUserDir)
{
    return perUserDir / "Profiles";
}

std::optional<QString> profileName(const QString& firstLine)
{
    constexpr qsizetype nameStart = 22;
    const qsizetype lastQuote = firstLine.lastIndexOf(QLatin1Char('"'));
    if (lastQuote < nameStart)
        return std::nullopt;
    return firstLine.mid(nameStart, lastQuote - nameStart);
}

ProfileListing listProfiles(const fs::path& perUserDir)
{
    ProfileListing listing;
    if ((listing.failure = platform::checkRoot(perUserDir)))
        return listing;
    const fs::path folder = profilesFolder(perUserDir);
    if (!platform::folderExists(folder))
        return listing;
    const std::vector<fs::path> subfolders = platform::listSubfolders(folder, listing.failure);
    if (listing.failure)
        return listing;
    for (const fs::path& subfolder : subfolders) {
        const fs::path profileFile = subfolder / "Profile.con";
        const std::string folderName = platform::nameOf(subfolder);
        if (!platform::fileExists(profileFile) || folderName.find("Default") != std::string::npos)
            continue;
        // Only the first line is read: the name is all it is needed for.
        SettingsReader reader;
        std::optional<std::string> firstLine;
        SettingsResult read = reader.open(profileFile);
        if (read.outcome == Outcome::Done)
            read = reader.forEachLine([&firstLine](std::string_view line) {
                firstLine.emplace(line);
                return false;
            });
        if (read.outcome == Outcome::FileNotFound)
            continue;
        std::optional<QString> name;
        if (read.outcome == Outcome::Done && firstLine)
            name = profileName(QString::fromStdString(*firstLine));
        listing.entries.push_back({name.value_or(QString::fromStdString(folderName)), subfolder / "General.con"});
    }
    return listing;
}

} // namespace Vantrim::profiles
