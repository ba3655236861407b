#include "App.h"

#include "Form1.h"

#include <QApplication>
#include <QScreen>

namespace Vantrim {

int runMainWindow()
{
    Form1 form;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show(); // runs the load event first, which may close the window
    if (form.isVisible())
        QApplication::exec();
    return 0;
}

} // namespace Vantrim
