#pragma once

namespace Vantrim {

// Creates the window, runs its load event and the message loop until the
// window closes. Always returns 0, the process's exit code.
int runMainWindow();

} // namespace Vantrim
