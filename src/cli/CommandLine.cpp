/*
 * Reads vantrim-cli's command line with QCommandLineParser and builds the help, the refusals and
 * the manual page from the command and exit-status tables. On Linux, argumentsOf turns each argv
 * entry into text through escapedArgument, and argumentBytes turns it back into the same bytes, so
 * profile names and paths reach the jobs exactly as they were typed. parseCommandLine returns one
 * of two things: a Request naming one entry of commands(), with its profiles as bytes and its
 * folders as absolute paths, or an EarlyExit with the help, the version or a refusal. manualPage
 * splices the same two tables into a roff page at two marker lines.
 */
#include "CommandLine.h"

#include "platform/fence/FileSystem.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cctype>

namespace Vantrim::cli {

namespace {

const QString description = QStringLiteral(
    "Runs one job of Vantrim without its window, for game launchers and scripts.\n"
    "It prints the lines the job's page would show, writes failures and refusals\n"
    "to standard error in the words of Vantrim's boxes, and never asks.\n");

const QString foldersText = QStringLiteral(
    "\n"
    "A profile is named by its name as the profile lists show it, or by its\n"
    "folder (0001).\n"
    "\n"
    "The game's folders come from the registry: on Linux, that of the Wine prefix\n"
    "--prefix names, else WINEPREFIX, else the one prefix among those the\n"
    "launchers know that holds the game. --documents names the folder holding\n"
    "\"Battlefield 2\" instead of the registry's Documents folder.");

// Each byte becomes the character of the same code, so the tables' text is taken byte for byte
// with no UTF-8 decoding.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// `lead` before the first line of `lines`, the others indented as far.
QString indented(const QString& lead, std::string_view lines)
{
    QString text = lead + latin1(lines);
    // Each line break is followed by as many spaces as `lead` is long, so the continuation lines
    // start in the same column as the first line's text.
    text.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(lead.size(), QLatin1Char(' ')));
    return text + QLatin1Char('\n');
}

QString commandsText()
{
    const auto usage = [](const Command& command) {
        return latin1(command.name) + (command.arguments.empty() ? QString() : QLatin1Char(' ') + latin1(command.arguments));
    };
    // The longest usage sets the width of the first column; with the shown table that is
    // "clean-history PROFILE" at 21 characters, so every help text starts in the same column.
    qsizetype width = 0;
    for (const Command& command : commands())
        width = std::max(width, usage(command).size());
    QString text = QStringLiteral("\nCommands:\n");
    for (const Command& command : commands())
        text += indented(QStringLiteral("  ") + usage(command).leftJustified(width) + QStringLiteral("  "), command.help);
    return text;
}

QString exitStatusText()
{
    QString text = QStringLiteral("\nExit status:\n");
    for (const ExitStatusWords& exit : exitStatuses)
        text += indented(QStringLiteral("  %1  ").arg(exit.status), exit.help);
    return text;
}

EarlyExit refused(const QString& why)
{
    // A refusal goes to standard error with status ExitNotStarted and ends with a hint to run
    // --help.
    return {QStringLiteral("vantrim-cli: ") + why + QStringLiteral("\nTry 'vantrim-cli --help'.\n"), true, ExitNotStarted};
}

// An argument as the messages show it: on one line, every byte told.
QString shownArgument(const QString& argument)
{
    // The argument goes through argumentBytes first, so an escaped byte is shown the way
    // displayText writes bytes rather than as a lone surrogate.
    return QString::fromStdString(platform::displayText(argumentBytes(argument)));
}

#ifndef _WIN32
// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8Sequence(std::string_view bytes)
{
    // Reading past the end gives 0, which fails every range check below, so a sequence cut off at
    // the end of the argument counts as invalid.
    const auto byte = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const unsigned lead = byte(0);
    std::size_t size = 0;
    unsigned low = 0x80, high = 0xBF; // the bounds of the second byte
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong two-byte forms, and F5 and above could only start code
    // points past U+10FFFF, so all of them return 0 here.
    if (lead >= 0xC2 && lead <= 0xDF)
        size = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        size = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        size = 4;
    else
        return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    // For example, ED A0 80 would encode a surrogate: with lead ED the upper bound is 9F, so A0
    // fails and 0 is returned.
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < size; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return size;
}

QString escapedArgument(std::string_view bytes)
{
    QString text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t size = utf8Sequence(bytes.substr(at));
        if (size == 0) {
            // Only bytes 0x80 to 0xFF can reach this line, because every byte below 0x80 is valid
            // on its own. They become U+DC80 to U+DCFF, the exact range that argumentBytes maps
            // back to bytes; for example, 0xFE becomes U+DCFE.
            text += QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[at])));
            ++at;
        } else {
            text += QString::fromUtf8(bytes.data() + at, qsizetype(size));
            at += size;
        }
    }
    return text;
}
#endif

} // namespace

qsizetype Command::profiles() const
{
    // Counts the words of `arguments`, split at spaces: "FROM TO" gives 2, "PROFILE" gives 1, and
    // an empty string gives 0.
    return arguments.empty() ? 0 : qsizetype(std::count(arguments.begin(), arguments.end(), ' ')) + 1;
}

QStringList argumentsOf([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#ifdef _WIN32
    return QCoreApplication::arguments();
#else
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << escapedArgument(argv[i]);
    return arguments;
#endif
}

std::string argumentBytes(const QString& argument)
{
#ifdef _WIN32
    // The system's own text: UTF-8, as the paths are made from.
    return argument.toStdString();
#else
    std::string bytes;
    const qsizetype size = argument.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = argument.at(i).unicode();
        // A unit in this range is one that escapedArgument made, so it becomes its original byte
        // again; for example, U+DCFE becomes 0xFE.
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes.push_back(char(unit - 0xDC00));
            continue;
        }
        // Everything else is text of its own: a pair of surrogates together.
        const qsizetype units = QChar::isHighSurrogate(unit) && i + 1 < size && argument.at(i + 1).isLowSurrogate() ? 2 : 1;
        bytes += argument.sliced(i, units).toStdString();
        i += units - 1;
    }
    return bytes;
#endif
}

fs::path pathArgument(const std::string& bytes)
{
    const fs::path path = platform::pathFromText(bytes);
    // The jobs take full paths only; a relative one is taken from here.
    std::error_code error;
    // When making the path absolute fails, the path is returned as it was given.
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

std::variant<Request, EarlyExit> parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description + commandsText() + foldersText);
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

    // A parse error, such as an unknown option, is shown through shownArgument, so any argument
    // quoted in the message stays on one line.
    if (!parser.parse(arguments))
        return refused(shownArgument(parser.errorText()));
    // --help-all, which the help option brings along, says the same.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return EarlyExit{parser.helpText() + exitStatusText()};
    if (parser.isSet(version))
        return EarlyExit{QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                         + QLatin1Char('\n')};

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return refused(QStringLiteral("no command given."));
    // The first positional argument must match a command's name exactly.
    const auto named = std::find_if(commands().begin(), commands().end(), [&](const Command& command) {
        return positional.front() == latin1(command.name);
    });
    if (named == commands().end())
        return refused(QStringLiteral("no command '%1'.").arg(shownArgument(positional.front())));
    // The count of positional arguments after the command must equal the command's profile count;
    // for example, "copy-profile A" gives 1 against 2 and is refused with "copy-profile takes two
    // profiles."
    if (positional.size() - 1 != named->profiles())
        return refused(QStringLiteral("%1 takes %2.")
                           .arg(latin1(named->name),
                                named->profiles() == 0   ? QStringLiteral("no arguments")
                                : named->profiles() == 1 ? QStringLiteral("one profile")
                                                         : QStringLiteral("two profiles")));
    if (parser.isSet(install) && named->name != "disable-movies")
        return refused(QStringLiteral("--install is for disable-movies alone."));

    std::vector<const QCommandLineOption*> folderOptions{&documents, &install};
#ifndef _WIN32
    folderOptions.push_back(&prefix);
#endif
    // An option given with an empty value, such as --documents=, is refused here, before any path
    // is made from it.
    for (const QCommandLineOption* option : folderOptions) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return refused(QStringLiteral("--%1 names no folder.").arg(option->names().front()));
    }

    Request request;
    // The pointer points into the table that commands() returns, which lives as long as the
    // program.
    request.command = &*named;
    // The profiles keep their command-line order, so copy-profile finds FROM first and TO second.
    for (const QString& profile : positional.mid(1))
        request.profiles.push_back(argumentBytes(profile));
    const auto folder = [&](const QCommandLineOption& option) -> std::optional<fs::path> {
        if (!parser.isSet(option))
            return std::nullopt;
        return pathArgument(argumentBytes(parser.value(option)));
    };
#ifndef _WIN32
    request.prefix = folder(prefix);
#endif
    request.documents = folder(documents);
    request.install = folder(install);
    return request;
}

std::optional<std::string> manualPage(std::string page)
{
    // Each '-' is written as "\-" so that roff sets it as a minus sign rather than a hyphen,
    // keeping command names such as show-cache as they are typed.
    const auto roff = [](std::string_view text) {
        std::string escaped;
        for (char c : text) {
            if (c == '-')
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    };
    std::string commandItems;
    for (const Command& command : commands()) {
        // The argument names are lowercased for the manual page; for example, "FROM TO" becomes
        // "from to".
        std::string arguments(command.arguments);
        std::transform(arguments.begin(), arguments.end(), arguments.begin(),
                       [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
        commandItems += ".TP\n";
        // .BI alternates bold and italic: the name is set bold and the quoted text is set italic,
        // with the leading space inside the quotes keeping the two apart.
        commandItems += arguments.empty() ? ".B " + roff(command.name)
                                          : ".BI " + roff(command.name) + " \" " + arguments + "\"";
        commandItems += '\n' + std::string(command.manual) + '\n';
    }
    std::string exitItems;
    for (const ExitStatusWords& exit : exitStatuses)
        exitItems += ".TP\n.B " + std::to_string(exit.status) + '\n' + std::string(exit.manual) + '\n';

    // Only the first occurrence of the marker is replaced, and the lambda reports whether the
    // marker was found.
    const auto replace = [&page](std::string_view marker, const std::string& items) {
        const std::size_t at = page.find(marker);
        if (at != std::string::npos)
            page.replace(at, marker.size(), items);
        return at != std::string::npos;
    };
    // If the commands marker is missing, the exit-status marker is not looked for; in either case
    // the page is rejected as a whole.
    if (!replace(".\\\" commands\n", commandItems) || !replace(".\\\" exit statuses\n", exitItems))
        return std::nullopt;
    return page;
}

} // namespace Vantrim::cli
