#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <vector>

namespace Vantrim::cli {

namespace {

struct CommandName {
    const char* name;
    Command command;
    qsizetype profiles; // how many profile arguments follow it
};

constexpr std::array commandNames{
    CommandName{"list", Command::List, 0},
    CommandName{"show-cache", Command::ShowCache, 0},
    CommandName{"cleanse-cache", Command::CleanseCache, 0},
    CommandName{"cleanse-logos", Command::CleanseLogos, 0},
    CommandName{"clean-history", Command::CleanHistory, 1},
    CommandName{"copy-profile", Command::CopyProfile, 2},
    CommandName{"favourites", Command::Favourites, 1},
    CommandName{"disable-movies", Command::DisableMovies, 0},
};

const QString description = QStringLiteral(
    "Runs one job of Vantrim without its window, for game launchers and scripts.\n"
    "It prints the lines the job's page would show, writes failures and refusals\n"
    "to standard error in the words of Vantrim's boxes, and never asks.\n"
    "\n"
    "Commands:\n"
    "  list                   the start-up report of the graphics cache, the\n"
    "                         profiles and the install folder\n"
    "  show-cache             lists the graphics cache (Show Files)\n"
    "  cleanse-cache          deletes the graphics cache (Cleanse Files)\n"
    "  cleanse-logos          deletes the logo cache (Cleanse Logos)\n"
    "  clean-history PROFILE  removes a profile's server history (Clean History)\n"
    "  copy-profile FROM TO   copies the settings files of profile FROM over\n"
    "                         those of profile TO (Update Profile)\n"
    "  favourites PROFILE     prints a profile's favourite servers\n"
    "  disable-movies         renames the movie folder of the install folder\n"
    "                         (Find BF2 Folder, then Rename Movies)\n"
    "\n"
    "A profile is named by its name as the profile lists show it, or by its\n"
    "folder (0001).\n"
    "\n"
    "The game's folders come from the registry: on Linux, that of the Wine prefix\n"
    "--prefix names, else WINEPREFIX, else the one prefix among those the\n"
    "launchers know that holds the game. --documents names the folder holding\n"
    "\"Battlefield 2\" instead of the registry's Documents folder.");

const QString exitStatusText = QStringLiteral(
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  done, with items left behind, or refused (a link in the way, a profile\n"
    "     in use, a file that could not be changed)\n"
    "  2  could not start: bad arguments, no game folder found, several Wine\n"
    "     prefixes holding the game and none named, or nothing to act on (no\n"
    "     cache, no such profile or settings file, no install folder)\n");

EarlyExit refused(const QString& why)
{
    return {QStringLiteral("vantrim-cli: ") + why + QStringLiteral("\nTry 'vantrim-cli --help'.\n"), true, ExitNotStarted};
}

} // namespace

fs::path pathArgument(const QString& text)
{
#ifdef _WIN32
    const fs::path path(text.toStdWString());
#else
    const fs::path path(QFile::encodeName(text).toStdString());
#endif
    // The jobs take full paths only; a relative one is taken from here.
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

std::variant<Request, EarlyExit> parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
#ifndef _WIN32
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("The Wine prefix that holds the game."),
                                    QStringLiteral("folder"));
    parser.addOption(prefix);
#endif
    const QCommandLineOption documents(QStringLiteral("documents"),
                                       QStringLiteral("The folder that holds the game's \"Battlefield 2\" folder."),
                                       QStringLiteral("folder"));
    parser.addOption(documents);
    const QCommandLineOption install(QStringLiteral("install"),
                                     QStringLiteral("disable-movies: the game's install folder (else the registry's)."),
                                     QStringLiteral("folder"));
    parser.addOption(install);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The job to run, with its arguments."),
                                 QStringLiteral("command [arguments]"));

    if (!parser.parse(arguments))
        return refused(parser.errorText());
    // --help-all, which the help option brings along, says the same.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return EarlyExit{parser.helpText() + exitStatusText};
    if (parser.isSet(version))
        return EarlyExit{QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                         + QLatin1Char('\n')};

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return refused(QStringLiteral("no command given."));
    const auto named = std::find_if(commandNames.begin(), commandNames.end(), [&](const CommandName& name) {
        return positional.front() == QLatin1String(name.name);
    });
    if (named == commandNames.end())
        return refused(QStringLiteral("no command '%1'.").arg(positional.front()));
    if (positional.size() - 1 != named->profiles)
        return refused(QStringLiteral("%1 takes %2.")
                           .arg(QLatin1String(named->name),
                                named->profiles == 0   ? QStringLiteral("no arguments")
                                : named->profiles == 1 ? QStringLiteral("one profile")
                                                       : QStringLiteral("two profiles")));
    if (parser.isSet(install) && named->command != Command::DisableMovies)
        return refused(QStringLiteral("--install is for disable-movies alone."));

    std::vector<const QCommandLineOption*> folderOptions{&documents, &install};
#ifndef _WIN32
    folderOptions.push_back(&prefix);
#endif
    for (const QCommandLineOption* option : folderOptions) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return refused(QStringLiteral("--%1 names no folder.").arg(option->names().front()));
    }

    Request request;
    request.command = named->command;
    request.profiles = positional.mid(1);
    const auto folder = [&](const QCommandLineOption& option) -> std::optional<fs::path> {
        if (!parser.isSet(option))
            return std::nullopt;
        return pathArgument(parser.value(option));
    };
#ifndef _WIN32
    request.prefix = folder(prefix);
#endif
    request.documents = folder(documents);
    request.install = folder(install);
    return request;
}

} // namespace Vantrim::cli
