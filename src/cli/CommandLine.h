#pragma once
// What vantrim-cli is asked to do: its command line, read with
// QCommandLineParser, and the texts made from its two tables, the commands
// (Commands.cpp) and the exit statuses (below): the help, and the sections
// of the manual page written at build time.

#include <QString>
#include <QStringList>

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Vantrim::discovery {
struct GameFolders;
}

namespace Vantrim::cli {

namespace fs = std::filesystem;

class ConsoleSink;
struct Request;

// The exit status of every run.
enum ExitStatus : int {
    ExitDone = 0,       // the job was done
    ExitIncomplete = 1, // the job was done with items left behind, or refused
    ExitNotStarted = 2, // it could not start: bad arguments, no game folder, a prefix to name, nothing to act on
    ExitOutputLost = 3, // the job ran, but standard output could not take its report
    ExitInterrupted = 130, // stopped by SIGINT at a safe point
    ExitTerminated = 143,  // stopped by SIGTERM at a safe point
};

// Each exit status with its words: `help` for --help (lines of at most 72
// characters), `manual` for the manual page.
struct ExitStatusWords {
    int status;
    std::string_view help;
    std::string_view manual;
};

inline constexpr std::array exitStatuses{
    ExitStatusWords{ExitDone, "done", "Done."},
    ExitStatusWords{ExitIncomplete,
                    "done, with items left behind, or refused (a link in the way, a profile\n"
                    "in use, a file that could not be changed)",
                    "Done, with items left behind, or refused: a link in the way, a profile in\n"
                    "use, a file that could not be changed."},
    ExitStatusWords{ExitNotStarted,
                    "could not start: bad arguments, no game folder found, several Wine\n"
                    "prefixes holding the game and none named, or nothing to act on (no\n"
                    "cache, no such profile or settings file, no install folder)",
                    "Could not start: bad arguments, no game folder found, several Wine\n"
                    "prefixes holding the game and none named, or nothing to act on (no cache,\n"
                    "no such profile or settings file, no install folder)."},
    ExitStatusWords{ExitOutputLost,
                    "the job ran to its end, but its report could not be written: standard\n"
                    "output was closed or full (in place of 0 or 1)",
                    "The job ran to its end, but its report could not be written: standard\n"
                    "output was closed or full.\n"
                    "It takes the place of 0 or 1."},
    ExitStatusWords{ExitInterrupted,
                    "stopped by SIGINT (Ctrl+C) at a safe point, between two files:\n"
                    "no file is left half written; the report says what was done",
                    "Stopped by SIGINT (Ctrl+C) at a safe point, between two files: no file\n"
                    "is left half written, and the report says what was done."},
    ExitStatusWords{ExitTerminated, "stopped by SIGTERM, in the same way", "Stopped by SIGTERM, in the same way."},
};

// A command: its name, the arguments that follow it, its line of --help
// (lines of at most 54 characters), its paragraph of the manual page (roff)
// and its job, run on the game's folders once they are found; the job
// returns the exit status.
struct Command {
    std::string_view name;
    std::string_view arguments; // as the help names them: "PROFILE", "FROM TO"
    std::string_view help;
    std::string_view manual;
    int (*job)(const Request& request, const discovery::GameFolders& folders, ConsoleSink& sink);

    // The profiles it takes: one for each of its arguments.
    qsizetype profiles() const;
};

// Every command, in the order the help lists them (Commands.cpp).
std::span<const Command> commands();

struct Request {
    const Command* command = nullptr;
    std::vector<std::string> profiles; // the command's PROFILE, or FROM and TO, as bytes
    std::optional<fs::path> prefix;    // --prefix: the Wine prefix (Linux)
    std::optional<fs::path> documents; // --documents: the folder holding "Battlefield 2"
    std::optional<fs::path> install;   // --install: the game's install folder (disable-movies)
};

// What the program prints and ends with instead of running a job: the help,
// the version, or why the command line was refused (on standard error).
struct EarlyExit {
    QString text;
    bool toStandardError = false;
    int status = ExitDone;
};

// The program's arguments as text that keeps every byte: on Linux a byte
// that is no part of valid UTF-8 becomes the lone surrogate U+DC80 + byte,
// which no valid UTF-8 gives, so argumentBytes gives each argument back
// exactly. On Windows the arguments are the system's own text.
QStringList argumentsOf(int argc, char** argv);
std::string argumentBytes(const QString& argument);

// Reads `arguments` (the program's name first, as argumentsOf gives them).
std::variant<Request, EarlyExit> parseCommandLine(const QStringList& arguments);

// A path as given on the command line (its bytes), made absolute against
// the working folder.
fs::path pathArgument(const std::string& bytes);

// The manual page: `page` with the line ".\" commands" replaced by the
// command table and the line ".\" exit statuses" by the exit statuses.
// nullopt when either line is missing.
std::optional<std::string> manualPage(std::string page);

} // namespace Vantrim::cli
