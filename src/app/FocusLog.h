#pragma once
// A log of where the keyboard focus is, for tests that drive the real program
// with real key events: set VANTRIM_FOCUS_LOG to a file name and, after each
// key is handled, one line is appended there naming the focused control.
// Off (and costing nothing) when the variable is unset.

namespace Vantrim {

// Starts the log when VANTRIM_FOCUS_LOG is set; call once, with the
// application made.
void startFocusLogFromEnvironment();

} // namespace Vantrim
