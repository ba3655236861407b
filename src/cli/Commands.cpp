#include "Commands.h"

#include "Console.h"
#include "caches/CacheJobs.h"
#include "discovery/Discovery.h"
#include "movies/MovieJobs.h"
#include "platform/fence/FileSystem.h"
#include "platform/text/ShownText.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileReport.h"
#ifndef _WIN32
#include "discovery/WinePrefixes.h"
#endif

#include <array>
#include <csignal>
#include <optional>
#include <variant>

namespace Vantrim::cli {

using platform::JobOutcome;
using platform::JobResult;

namespace {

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

// A job's end: its closing box, its report ended (on standard error when
// it could not start), the status.
int finish(const JobResult& result, ConsoleSink& sink)
{
    platform::showClosing(sink, result);
    sink.endJob(result.outcome == JobOutcome::NotStarted);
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
        text += QStringLiteral("\n  --prefix ") + platform::shownPath(prefix.prefix) + QStringLiteral("\n      Battlefield 2 folder: ")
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
    // What discovery wrote before it gave up goes with the reason.
    console.endJob(!found);
    if (found)
        return found;
    const QString caption = discovery::selectFolderCaption + QStringLiteral(": ");
    if (sink.prefixChoice()) {
        cannotStart(prefixChoiceText());
    } else if (request.documents) {
        cannotStart(caption + QStringLiteral("there is no Battlefield 2 folder in ") + platform::shownPath(*request.documents)
                    + QLatin1Char('.'));
    } else {
        // The prefix given, on the command line or in WINEPREFIX, is named.
        QString registry = QStringLiteral("the registry");
#ifndef _WIN32
        if (request.prefix)
            registry = QStringLiteral("the registry of the Wine prefix ") + platform::shownPath(*request.prefix);
        else if (const auto prefix = discovery::PrefixEnvironment::current().winePrefix)
            registry = QStringLiteral("the registry of the Wine prefix ") + platform::shownPath(platform::pathFromText(*prefix))
                       + QStringLiteral(" (WINEPREFIX)");
#endif
        cannotStart(caption + registry
                    + QStringLiteral(" names no Documents folder that holds a Battlefield 2 folder. Name "
#ifndef _WIN32
                                     "the Wine prefix that holds the game with --prefix, or "
#endif
                                     "the folder that holds Battlefield 2 with --documents."));
    }
    return std::nullopt;
}

// A profile named on the command line (its bytes): by its folder's name,
// else by its name as the lists show it; either exactly, or as the lists
// write it (a byte that is no valid UTF-8 as "\xFE").
struct Profile {
    QString name;
    fs::path settingsFile;
    std::optional<std::string> profileName; // as Profile.con gave it, checked by the job
    fs::path folder() const { return settingsFile.parent_path(); }
};

QString shownBytes(const std::string& bytes)
{
    return QString::fromStdString(platform::displayText(bytes));
}

std::variant<Profile, QString> findProfile(const profiles::ProfileListing& listing, const std::string& named)
{
    const QString shownNamed = shownBytes(named);
    for (const profiles::ProfileEntry& entry : listing.entries) {
        const fs::path folder = entry.settingsFile.parent_path();
        if (platform::nameOf(folder) == named || platform::displayName(folder) == named)
            return Profile{entry.name, entry.settingsFile, entry.profileName};
    }
    // Names shown alike carry their folder, so a shown name is one profile's.
    for (const profiles::ProfileEntry& entry : listing.entries) {
        if (entry.name == shownNamed || entry.name.toStdString() == named)
            return Profile{entry.name, entry.settingsFile, entry.profileName};
    }
    QString why = QStringLiteral("No profile is named ") + shownNamed + QStringLiteral(". ");
    if (listing.entries.empty())
        return why + QStringLiteral("There are no profiles.");
    why += QStringLiteral("The profiles, by folder and name:");
    for (const profiles::ProfileEntry& entry : listing.entries)
        why += QStringLiteral("\n  ") + QString::fromStdString(platform::displayName(entry.settingsFile.parent_path()))
               + QStringLiteral("  ") + entry.name;
    return why;
}

// The profiles the command names, or nullopt once it has said why not.
std::optional<std::vector<Profile>> namedProfiles(const Request& request, const discovery::GameFolders& folders,
                                                  ConsoleSink& sink)
{
    const profiles::ProfileListing listing = profiles::loadProfiles(folders.perUserDir, sink);
    std::vector<Profile> named;
    for (const std::string& name : request.profiles) {
        auto profile = findProfile(listing, name);
        if (const QString* why = std::get_if<QString>(&profile)) {
            cannotStart(*why);
            return std::nullopt;
        }
        named.push_back(std::get<Profile>(profile));
    }
    return named;
}

// The checks a profile page makes before its job: the General.con of the
// profile named.
std::optional<fs::path> namedSettingsFile(const Request& request, const discovery::GameFolders& folders,
                                          ConsoleSink& sink, std::optional<std::string>* profileName = nullptr)
{
    const std::optional<std::vector<Profile>> named = namedProfiles(request, folders, sink);
    if (!named)
        return std::nullopt;
    const Profile& profile = named->front();
    if (profileName)
        *profileName = profile.profileName;
    std::optional<fs::path> settingsFile = profiles::selectedSettingsFile(0, folders.perUserDir, {profile.settingsFile});
    if (!settingsFile)
        cannotStart(QStringLiteral("The profile ") + profile.name + QStringLiteral(" has no General.con."));
    return settingsFile;
}

int list(const Request&, const discovery::GameFolders& folders, ConsoleSink& sink)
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
    sink.write(QStringLiteral("\n\nPer-User Folder: ") + platform::shownPath(folders.perUserDir));
    const fs::path install = folders.installSubfolder.empty() ? folders.installDir
                                                               : folders.installDir / folders.installSubfolder;
    sink.write(QStringLiteral("\nInstall Folder: ") + (install.empty() ? QStringLiteral("Unknown") : platform::shownPath(install)));
    sink.endJob(false);
    // A listing is done once the folders are found; what could not be read
    // is in it, and leaves items unlisted.
    if (report.outcome == JobOutcome::Incomplete || listing.failure)
        return ExitIncomplete;
    return ExitDone;
}

int showCache(const Request&, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    return finish(caches::showFiles(folders.perUserDir, sink), sink);
}

int cleanseCache(const Request&, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    return finish(caches::cleanseFiles(folders.perUserDir, sink), sink);
}

int cleanseLogos(const Request&, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    return finish(caches::cleanseLogos(folders.perUserDir, sink), sink);
}

int cleanHistory(const Request& request, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    std::optional<std::string> profileName;
    const std::optional<fs::path> settingsFile = namedSettingsFile(request, folders, sink, &profileName);
    if (!settingsFile)
        return ExitNotStarted;
    return finish(profiles::cleanHistory(folders.perUserDir, *settingsFile, profileName, sink), sink);
}

int copyProfile(const Request& request, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    const std::optional<std::vector<Profile>> named = namedProfiles(request, folders, sink);
    if (!named)
        return ExitNotStarted;
    const Profile& from = (*named)[0];
    const Profile& to = (*named)[1];
    if (from.folder() == to.folder())
        return cannotStart(QStringLiteral("FROM and TO are the same profile, ") + from.name + QLatin1Char('.'));
    const JobResult result = profiles::updateProfile(folders.perUserDir, from.folder(), from.profileName, to.folder(),
                                                     to.profileName, sink);
    // Done with nothing copied: the source held none of the files.
    if (result.outcome == JobOutcome::Done && result.count == 0 && !sink.stopRequested()) {
        sink.endJob(true);
        return cannotStart(QStringLiteral("The profile ") + from.name + QStringLiteral(" (")
                           + QString::fromStdString(platform::displayPath(from.folder()))
                           + QStringLiteral(") has no settings files to copy."));
    }
    return finish(result, sink);
}

int favourites(const Request& request, const discovery::GameFolders& folders, ConsoleSink& sink)
{
    const std::optional<fs::path> settingsFile = namedSettingsFile(request, folders, sink);
    if (!settingsFile)
        return ExitNotStarted;
    const profiles::FavouritesLoad load = profiles::loadProfileFavourites(*settingsFile, sink);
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
    if (!check.verified) {
        const int status = finish(check.result, sink);
        // The check's words do not say which folder it was.
        Console::err(QStringLiteral("The folder checked: ") + platform::shownPath(install) + QLatin1Char('\n'));
        return status;
    }
    return finish(movies::renameMovies(true, *check.verified, sink), sink);
}

// The commands, in the order --help and the manual page list them.
constexpr std::array commandTable{
    Command{"list", "",
            "the start-up report of the graphics cache, the\n"
            "profiles and the install folder",
            "The start-up report of the graphics cache, the profiles (each by its\n"
            "folder and its name) and the game's folders.",
            list},
    Command{"show-cache", "", "lists the graphics cache (Show Files)", "Lists the graphics cache (Show Files).",
            showCache},
    Command{"cleanse-cache", "", "deletes the graphics cache (Cleanse Files)",
            "Deletes the graphics cache (Cleanse Files).", cleanseCache},
    Command{"cleanse-logos", "", "deletes the logo cache (Cleanse Logos)", "Deletes the logo cache (Cleanse Logos).",
            cleanseLogos},
    Command{"clean-history", "PROFILE", "removes a profile's server history (Clean History)",
            "Removes the server history of a profile (Clean History).", cleanHistory},
    Command{"copy-profile", "FROM TO",
            "copies the settings files of profile FROM over\n"
            "those of profile TO (Update Profile)",
            "Copies the settings files of profile\n"
            ".I from\n"
            "over those of profile\n"
            ".I to\n"
            "(Update Profile).",
            copyProfile},
    Command{"favourites", "PROFILE", "prints a profile's favourite servers",
            "Prints the favourite servers of a profile as its grid shows them: a line of\n"
            "the column names, then one line per server with its name, address and\n"
            "port, separated by tabs.",
            favourites},
    Command{"disable-movies", "",
            "renames the movie folder of the install folder\n"
            "(Find BF2 Folder, then Rename Movies)",
            "Checks the install folder and renames its movie folder (Find BF2 Folder,\n"
            "then Rename Movies).",
            disableMovies},
};

const char* signalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

} // namespace

std::span<const Command> commands()
{
    return commandTable;
}

int run(const Request& request)
{
    ConsoleSink sink;
    const std::optional<discovery::GameFolders> folders = findFolders(request, sink);
    int status = folders ? request.command->job(request, *folders, sink) : int(ExitNotStarted);
    sink.endJob(false);

    if (const int signal = Console::stopSignal()) {
        Console::err(QStringLiteral("vantrim-cli: stopped by %1 at a safe point; the report says what was done.\n")
                         .arg(QLatin1String(signalName(signal))));
        return signal == SIGINT ? ExitInterrupted : ExitTerminated;
    }
    if (const std::error_code lost = Console::outputLost(); lost && status != ExitNotStarted) {
        Console::err(QStringLiteral("vantrim-cli: the report could not be written to standard output: ")
                     + QString::fromStdString(lost.message()) + QLatin1Char('\n'));
        status = ExitOutputLost;
    }
    return status;
}

} // namespace Vantrim::cli
