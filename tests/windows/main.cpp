// Runs every case of the Windows pieces, or those whose names hold one of
// the arguments; the exit code is the number of failed cases (0 when all
// passed).

#include "Check.h"

#include <filesystem>

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i)
        only.push_back(std::filesystem::path(argv[i]).string());
    return wintest::runAll(only);
}
