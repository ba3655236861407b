// Entry of vantrim-cli: reads its command line, runs the one job it names
// and ends with that job's exit status. No window, no display and no
// terminal are needed, so a game launcher can run it before the game.
//
// The build runs it once with the hidden option --manual-page TEMPLATE to
// write its manual page from the command and exit status tables.

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"

#include <QCoreApplication>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

int writeManualPage(const char* templateFile)
{
    std::ifstream in(templateFile, std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    const std::optional<std::string> made = Vantrim::cli::manualPage(page.str());
    if (!in || !made) {
        std::cerr << "vantrim-cli: " << templateFile << " is no manual page template\n";
        return 1;
    }
    std::cout << *made;
    return std::cout.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--manual-page") == 0)
        return writeManualPage(argv[2]);

    using namespace Vantrim::cli;
    Console::setUp();
    Console::catchStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrim-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTRIM_VERSION));

    const auto parsed = parseCommandLine(argumentsOf(argc, argv));
    if (const auto* early = std::get_if<EarlyExit>(&parsed)) {
        if (early->toStandardError) {
            Console::err(early->text);
        } else {
            Console::out(early->text);
            Console::flush();
            if (Console::outputLost()) {
                Console::err(QStringLiteral("vantrim-cli: the help could not be written to standard output.\n"));
                return ExitOutputLost;
            }
        }
        return early->status;
    }
    return run(std::get<Request>(parsed));
}
