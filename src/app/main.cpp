// Entry of the program. The command line is never read, so Qt gets none of
// it either; the exit code is always 0.

#include "app/App.h"

#include <QApplication>

int main(int, char**)
{
    int qtArgc = 1;
    char programName[] = "vantrim";
    char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    return Vantrim::runMainWindow();
}
