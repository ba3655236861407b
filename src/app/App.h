#pragma once

namespace Vantrim {

// Creates the window, runs its load event and the message loop until the
// window closes; or, when the window of an earlier start is running in this
// desktop session, brings that one to the front instead. Always returns 0,
// the process's exit code.
int runMainWindow();

} // namespace Vantrim
