// Entry of the program. The command line is never read, so Qt gets none of
// it either; the exit code is always 0.

#include "app/App.h"

#include <QApplication>
#include <QStyleFactory>

int main(int, char**)
{
    int qtArgc = 1;
    char programName[] = "vantrim";
    char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
#ifdef Q_OS_WIN
    // The buttons are painted in the design's named colours, light text on
    // a dark face; the native Windows style draws them in the theme's own
    // light face instead, which hides the text. Fusion honours the palette.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
#endif
    return Vantrim::runMainWindow();
}
