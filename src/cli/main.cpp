// Entry of vantrim-cli: reads its command line, runs the one job it names
// and ends with that job's exit status. No window, no display and no
// terminal are needed, so a game launcher can run it before the game.

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrim-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTRIM_VERSION));

    using namespace Vantrim::cli;
    const auto parsed = parseCommandLine(QCoreApplication::arguments());
    if (const auto* early = std::get_if<EarlyExit>(&parsed)) {
        if (early->toStandardError)
            Console::err(early->text);
        else
            Console::out(early->text);
        return early->status;
    }
    return run(std::get<Request>(parsed));
}
