#pragma once
// What vantrim-cli is asked to do: its command line, read with
// QCommandLineParser, and the help text that names every command, option
// and exit status.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <variant>

namespace Vantrim::cli {

namespace fs = std::filesystem;

// The exit status of every run.
enum ExitStatus : int {
    ExitDone = 0,       // the job was done
    ExitIncomplete = 1, // the job was done with items left behind, or refused
    ExitNotStarted = 2, // it could not start: bad arguments, no game folder, a prefix to name, nothing to act on
};

enum class Command {
    List,
    ShowCache,
    CleanseCache,
    CleanseLogos,
    CleanHistory,
    CopyProfile,
    Favourites,
    DisableMovies,
};

struct Request {
    Command command = Command::List;
    QStringList profiles;            // the command's PROFILE, or FROM and TO
    std::optional<fs::path> prefix;  // --prefix: the Wine prefix (Linux)
    std::optional<fs::path> documents; // --documents: the folder holding "Battlefield 2"
    std::optional<fs::path> install; // --install: the game's install folder (disable-movies)
};

// What the program prints and ends with instead of running a job: the help,
// the version, or why the command line was refused (on standard error).
struct EarlyExit {
    QString text;
    bool toStandardError = false;
    int status = ExitDone;
};

// Reads `arguments` (the program's name first).
std::variant<Request, EarlyExit> parseCommandLine(const QStringList& arguments);

// A path as given on the command line, made absolute against the working
// folder.
fs::path pathArgument(const QString& text);

} // namespace Vantrim::cli
