#include "App.h"

#include "FocusLog.h"
#include "Form1.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QScreen>

namespace Vantrim {

int runMainWindow()
{
    // A second start in this session brings the running window forward and
    // ends, so two windows never work on the same files.
    SingleInstance instance = SingleInstance::forThisSession();
    if (!instance.claimOrHandOver())
        return 0;
    startFocusLogFromEnvironment();
    Form1 form;
    QObject::connect(&instance, &SingleInstance::activationRequested, &form, [&form] {
        if (form.isMinimized())
            form.showNormal();
        form.raise();
        form.activateWindow();
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show(); // runs the load event first, which may close the window
    if (form.isVisible())
        QApplication::exec();
    return 0;
}

} // namespace Vantrim
