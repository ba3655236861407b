#pragma once
// Runs the job a command line names on the game's folders, and tells how it
// ended as the program's exit status.

#include "CommandLine.h"

namespace Vantrim::cli {

int run(const Request& request);

} // namespace Vantrim::cli
