#pragma once
// The window's real dialogs behind the dialog seam (Dialogs.h):
// Qt's message box and folder picker and, on Linux, the prefix chooser.

#include "Dialogs.h"

namespace Vantrim {

// The one set of real dialogs, made the seam's default by the window.
platform::Dialogs& qtDialogs();

} // namespace Vantrim
