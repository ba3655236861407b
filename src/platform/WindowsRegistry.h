#pragma once
// Registry values read from the Win32 registry.

#include "RegistrySource.h"

namespace Vantrim::platform {

class WindowsRegistry final : public RegistrySource {
public:
    // Under HKEY_LOCAL_MACHINE the 32-bit view is read first, since the keys
    // of 32-bit programs live there on 64-bit Windows, then the default view.
    std::optional<std::string> readText(RegistryRoot root, std::string_view key,
                                        std::string_view name) const override;

    // Registry paths are already paths on this machine.
    std::filesystem::path toLocalPath(const std::string& text) const override;
};

} // namespace Vantrim::platform
