#pragma once
// A path as the reports and boxes show it, as Qt text: displayPath's text.

#include <QString>

#include <filesystem>

namespace Vantrim::platform {

QString shownPath(const std::filesystem::path& path);

} // namespace Vantrim::platform
