#include "AccountCopy.h"

namespace Vantrim::profiles {

void copyAccountSettings(const fs::path& sourceFolder, const fs::path& destinationFolder, const CopyReport& report)
{
    for (std::string_view name : accountFiles) {
        const fs::path source = sourceFolder / name;
        const fs::path destination = destinationFolder / name;
        if (!platform::fileExists(source))
            continue;
        if (platform::FileFailure failure = platform::copyReplacing(source, destination))
            report.failed(source, destination, failure);
        else
            report.copied(source);
    }
}

} // namespace Vantrim::profiles
