/*
 * Lists the profiles in the per-user folder's Profiles folder and reads each profile's name from
 * the first line of its Profile.con. listProfiles builds one entry per subfolder holding the shown
 * name, the General.con path and the raw name. It also builds a parallel list of folders, which
 * tellApartAlike uses to label names that collide.
 */
#include "ProfileList.h"

#include "SettingsFile.h"

#include <QHash>

namespace Vantrim::profiles {

fs::path profilesFolder(const fs::path& perUserDir)
{
    return perUserDir / "Profiles";
}

std::optional<std::string> profileName(std::string_view firstLine)
{
    // The name runs from byte 22 up to the last double quote: with the last quote at 30, the name
    // is the eight bytes 22 to 29, and a line with no quote at or after 22 gives no name.
    constexpr std::size_t nameStart = 22;
    const std::size_t lastQuote = firstLine.rfind('"');
    if (lastQuote == std::string_view::npos || lastQuote < nameStart)
        return std::nullopt;
    return std::string(firstLine.substr(nameStart, lastQuote - nameStart));
}

std::optional<std::string> readProfileName(SettingsReader& reader, SettingsResult& read)
{
    // Only the first line is read: the name is all it is needed for.
    std::optional<std::string> firstLine;
    // Returning false stops the read after the first line, so an empty file leaves firstLine unset
    // and gives no name even though read is Done.
    read = reader.forEachLine([&firstLine](std::string_view line) {
        firstLine.emplace(line);
        return false;
    });
    if (read.outcome != Outcome::Done || !firstLine)
        return std::nullopt;
    return profileName(*firstLine);
}

namespace {

// Names that look alike get their folder's name after them.
void tellApartAlike(std::vector<ProfileEntry>& entries, const std::vector<fs::path>& folders)
{
    QHash<QString, int> seen;
    // Counting under NFC makes names that differ only in Unicode composition collide, so both of
    // them get their folder's name.
    for (const ProfileEntry& entry : entries)
        ++seen[entry.name.normalized(QString::NormalizationForm_C)];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (seen.value(entries[i].name.normalized(QString::NormalizationForm_C)) > 1)
            entries[i].name += QStringLiteral(" (") + QString::fromStdString(platform::displayName(folders[i]))
                               + QLatin1Char(')');
    }
}

} // namespace

ProfileListing listProfiles(const fs::path& perUserDir)
{
    ProfileListing listing;
    // A root that fails checkRoot is reported, but a missing Profiles folder gives an empty
    // listing with no failure.
    if ((listing.failure = platform::checkRoot(perUserDir)))
        return listing;
    const fs::path folder = profilesFolder(perUserDir);
    if (!platform::folderExists(folder))
        return listing;
    const std::vector<fs::path> subfolders = platform::listSubfolders(folder, listing.failure);
    if (listing.failure)
        return listing;
    std::vector<fs::path> listed;
    for (const fs::path& subfolder : subfolders) {
        const fs::path profileFile = subfolder / "Profile.con";
        const std::string folderName = platform::nameOf(subfolder);
        if (!platform::fileExists(profileFile) || folderName.find("Default") != std::string::npos)
            continue;
        SettingsReader reader;
        SettingsResult read = reader.open(profileFile);
        std::optional<std::string> name;
        if (read.outcome == Outcome::Done)
            name = readProfileName(reader, read);
        // A Profile.con that is gone since fileExists is skipped, while any other read failure
        // still lists the folder, under its folder name and with no profile name.
        if (read.outcome == Outcome::FileNotFound)
            continue;
        listing.entries.push_back({QString::fromStdString(platform::displayText(name.value_or(folderName))),
                                   subfolder / "General.con", name});
        // listed stays index-aligned with entries, which tellApartAlike relies on.
        listed.push_back(subfolder);
    }
    tellApartAlike(listing.entries, listed);
    return listing;
}

} // namespace Vantrim::profiles
