#include "Commands.h"

#include "Console.h"
#include "caches/CacheJobs.h"
#include "discovery/Discovery.h"
#include "movies/MovieJobs.h"
#include "platform/FileSystem.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileReport.h"
#ifndef _WIN32
#include "discovery/WinePrefixes.h"
#endif

#include <optional>
#include <variant>

namespace Vantrim::cli {

using platform::JobOutcome;
using platform::JobResult;

namespace {

QString shown(const fs::path& path)
{
    return QString::fromStdString(platform::displayPath(path));
}

int exitStatus(JobOutcome outcome)
{
    switch (outcome) {
    case JobOutcome::Done:
        return ExitDone;
    case JobOutcome::Incomplete:
        return ExitIncomplete;
    case JobOutcome::NotStarted:
        break;
    }
    return ExitNotStarted;
}

// A job's end: its closing box, the report's last line ended, the status.
int finish(const JobResult& result, ConsoleSink& sink)
{
    platform::showClosing(sink, result);
    sink.endLine();
    return exitStatus(result.outcome);
}

// Why the program could not start, on standard error.
int cannotStart(const QString& why)
{
    Console::err(why + QLatin1Char('\n'));
    return ExitNotStarted;
}

// Discovery's questions are not answered here: a sink that remembers them,
// and keeps the words that would come before an answer, so that the program
// can say instead what to name on its command line.
class DiscoverySink final : public platform::JobSink {
public:
    explicit DiscoverySink(ConsoleSink& console) : console_(console) {}

    void clear() override {}
    void write(const QString& piece) override { console_.write(piece); }
    void message(const platform::JobMessage& message) override
    {
        // The select-folder box leads to the picker, which is not shown.
        if (message.text != discovery::selectFolderText)
            console_.message(message);
    }
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>&) override
    {
        prefixChoice_ = true;
        return std::nullopt;
    }
    std::optional<fs::path> pickFolder() override
    {
        folderAsked_ = true;
        return std::nullopt;
    }

    bool prefixChoice() const { return prefixChoice_; }
    bool folderAsked() const { return folderAsked_; }

private:
    ConsoleSink& console_;
    bool prefixChoice_ = false;
    bool folderAsked_ = false;
};

// The words for several prefixes holding the game and none named: each
// prefix as the chooser would show it, with the path to name.
QString prefixChoiceText()
{
    QString text = QStringLiteral("Battlefield 2 was found in more than one Wine prefix. Name the one to work on with --prefix:");
#ifndef _WIN32
    const discovery::PrefixEnvironment environment = discovery::PrefixEnvironment::current();
    for (const discovery::GamePrefix& prefix : discovery::findGamePrefixes(environment.home)) {
        const QStringList row = discovery::chooserRow(prefix, environment.home);
        text += QStringLiteral("\n  --prefix ") + shown(prefix.prefix) + QStringLiteral("\n      Battlefield 2 folder: ")
                + row.value(0) + QStringLiteral("; found through: ") + row.value(1)
                + QStringLiteral("; last played: ") + row.value(2);
    }
#endif
    return text;
}

std::optional<discovery::GameFolders> findFolders(const Request& request, ConsoleSink& console)
{
    discovery::FolderRequest folders;
    folders.winePrefix = request.prefix;
    if (request.documents)
        folders.perUserDir = *request.documents / "Battlefield 2";
    DiscoverySink sink(console);
    std::optional<discovery::GameFolders> found = discovery::discoverGameFolders(folders, sink);
    if (found)
        return found;
    if (sink.prefixChoice())
        cannotStart(prefixChoiceText());
    else if (request.documents)
        cannotStart(discovery::selectFolderCaption + QStringLiteral(": there is no Battlefield 2 folder in ")
                    + shown(*request.documents) + QLatin1Char('.'));
    else
        cannotStart(discovery::selectFolderCaption
                    + QStringLiteral(": the registry names no Documents folder that holds a Battlefield 2 folder. Name "
#ifndef _WIN32
                                     "the Wine prefix that holds the game with --prefix, or "
#endif
                                     "the folder that holds Battlefield 2 with --documents."));
    return std::nullopt;
}

// A profile named on the command line: by its folder's name, else by its
// name as the lists show it.
struct Profile {
    QString name;
    fs::path settingsFile;
    std::optional<std::string> profileName; // as Profile.con gave it, checked by the job
    fs::path folder() const { return settingsFile.parent_path(); }
};

std::variant<Profile, QString> findProfile(const profiles::ProfileListing& listing, const QString& named)
{
    const auto folderName = [](const profiles::ProfileEntry& entry) {
        return QString::fromStdString(platform::nameOf(entry.settingsFile.parent_path()));
    };
    for (const profiles::ProfileEntry& entry : listing.entries) {
        if (folderName(entry) == named)
            return Profile{entry.name, entry.settingsFile, entry.profileName};
    }
    // Names shown alike carry their folder, so a shown name is one profile's.
    for (const profiles::ProfileEntry& entry : listing.entries) {
        if (entry.name == named)
            return Profile{entry.name, entry.settingsFile, entry.profileName};
    }
    QString why = QStringLiteral("No profile is named ") + named + QStringLiteral(". ");
    if (listing.entries.empty())
        return why + QStringLiteral("There are no profiles.");
    why += QStringLiteral("The profiles, by folder and name:");
    for (const profiles::ProfileEntry& entry : listing.entries)
        why += QStringLiteral("\n  ") + QString::fromStdString(platform::displayName(entry.settingsFile.parent_path()))
               + QStringLiteral("  ") + entry.name;
    return why;
}

int list(const discovery::GameFolders& folders, ConsoleSink& sink)
{
    const JobResult report = caches::startUpReport(folders.perUserDir, sink);
    sink.endLine();
    const profiles::ProfileListing listing = profiles::loadProfiles(folders.perUserDir, sink);
    sink.write(QStringLiteral("\nProfiles:"));
    if (listing.entries.empty())
        sink.write(QStringLiteral(" None"));
    for (const profiles::ProfileEntry& entry : listing.entries)
        sink.write(QStringLiteral("\n  ") + QString::fromStdString(platform::displayName(entry.settingsFile.parent_path()))
                   + QStringLiteral("  ") + entry.name);
    sink.write(QStringLiteral("\n\nPer-User Folder: ") + shown(folders.perUserDir));
    const fs::path install = folders.installSubfolder.empty() ? folders.installDir
                                                               : folders.installDir / folders.installSubfolder;
    sink.write(QStringLiteral("\nInstall Folder: ") + (install.empty() ? QStringLiteral("Unknown") : shown(install)));
    sink.endLine();
    // A listing is done once the folders are found; what could not be read
    // is in it, and leaves items unlisted.
    if (report.outcome == JobOutcome::Incomplete || listing.failure)
        return ExitIncomplete;
    return ExitDone;
}

int favourites(const fs::path& settingsFile, ConsoleSink& sink)
{
    const profiles::FavouritesLoad load = profiles::loadProfileFavourites(settingsFile, sink);
    if (load.result.outcome != JobOutcome::Done)
        return finish(load.result, sink);
    // The grid's columns, one favourite a line; each field as plain text
    // on one line, so that a name cannot break the table.
    const auto cell = [](const QString& text) {
        return QString::fromStdString(platform::displayText(profiles::cellBytes(text)));
    };
    sink.write(QStringLiteral("Server Name\tI.P.\tPort\n"));
    for (std::size_t i = 0; i < load.lines.spans.size(); ++i) {
        const profiles::FavouriteServer server = profiles::favouriteFromLine(load.lines.line(i));
        sink.write(cell(server.name) + QLatin1Char('\t') + cell(server.address) + QLatin1Char('\t') + cell(server.port)
                   + QLatin1Char('\n'));
    }
    return finish(load.result, sink);
}

int disableMovies(const Request& request, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    // The folder Find BF2 Folder would be given: the one named, else the
    // install folder the registry names.
    const fs::path install = request.install.value_or(folders.installDir);
    if (install.empty())
        return cannotStart(QStringLiteral("The registry names no install folder of Battlefield 2. Name it with --install."));
    const movies::FolderCheck check = movies::checkInstallFolder(install, false, sink);
    if (!check.verified)
        return finish(check.result, sink);
    return finish(movies::renameMovies(true, *check.verified, sink), sink);
}

int profileJob(const Request& request, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    const profiles::ProfileListing listing = profiles::loadProfiles(folders.perUserDir, sink);
    std::vector<Profile> named;
    for (const QString& name : request.profiles) {
        auto profile = findProfile(listing, name);
        if (const QString* why = std::get_if<QString>(&profile))
            return cannotStart(*why);
        named.push_back(std::get<Profile>(profile));
    }
    if (request.command == Command::CopyProfile) {
        if (named[0].folder() == named[1].folder())
            return cannotStart(QStringLiteral("FROM and TO are the same profile, ") + named[0].name + QLatin1Char('.'));
        return finish(profiles::updateProfile(folders.perUserDir, named[0].folder(), named[0].profileName,
                                                               named[1].folder(), named[1].profileName, sink), sink);
    }
    // The checks a profile page makes before its job.
    const std::optional<fs::path> settingsFile =
        profiles::selectedSettingsFile(0, folders.perUserDir, {named[0].settingsFile});
    if (!settingsFile)
        return cannotStart(QStringLiteral("The profile ") + named[0].name + QStringLiteral(" has no General.con."));
    if (request.command == Command::Favourites)
        return favourites(*settingsFile, sink);
    return finish(profiles::cleanHistory(folders.perUserDir, *settingsFile, named[0].profileName, sink), sink);
}

} // namespace

int run(const Request& request)
{
    ConsoleSink sink;
    const std::optional<discovery::GameFolders> folders = findFolders(request, sink);
    if (!folders)
        return ExitNotStarted;

    switch (request.command) {
    case Command::List:
        return list(*folders, sink);
    case Command::ShowCache:
        return finish(caches::showFiles(folders->perUserDir, sink), sink);
    case Command::CleanseCache:
        return finish(caches::cleanseFiles(folders->perUserDir, sink), sink);
    case Command::CleanseLogos:
        return finish(caches::cleanseLogos(folders->perUserDir, sink), sink);
    case Command::CleanHistory:
    case Command::CopyProfile:
    case Command::Favourites:
        return profileJob(request, *folders, sink);
    case Command::DisableMovies:
        return disableMovies(request, *folders, sink);
    }
    return ExitNotStarted;
}

} // namespace Vantrim::cli
