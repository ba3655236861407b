// Runs every case of the Windows pieces; the exit code is the number of
// failed cases (0 when all passed).

#include "Check.h"

int wmain()
{
    return wintest::runAll();
}
