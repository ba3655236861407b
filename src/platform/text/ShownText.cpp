/*
 * Turns displayPath's escaped text into a QString, read as UTF-8.
 */
#include "ShownText.h"

#include "DisplayText.h"

namespace Vantrim::platform {

QString shownPath(const std::filesystem::path& path)
{
    return QString::fromStdString(displayPath(path));
}

} // namespace Vantrim::platform
