#pragma once
// Registry values read from the Win32 registry.

#include "RegistrySource.h"

#include <string>

namespace Vantrim::platform {

class WindowsRegistry final : public RegistrySource {
public:
    // Reads HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
    WindowsRegistry() = default;
    // Reads the keys below HKEY_CURRENT_USER\<machineKey> in place of
    // HKEY_LOCAL_MACHINE and below HKEY_CURRENT_USER\<userKey> in place of
    // HKEY_CURRENT_USER: a test's values stay private to it.
    WindowsRegistry(std::wstring machineKey, std::wstring userKey);

    // Under HKEY_LOCAL_MACHINE the 32-bit view is read first, since the keys
    // of 32-bit programs live there on 64-bit Windows, then the default view.
    std::optional<std::string> readText(RegistryRoot root, std::string_view key,
                                        std::string_view name) const override;

    // Numbers are the system's settings: under HKEY_LOCAL_MACHINE they are
    // read from the 64-bit view, the system's own.
    std::optional<std::uint32_t> readNumber(RegistryRoot root, std::string_view key,
                                            std::string_view name) const override;

    // SHGetKnownFolderPath(FOLDERID_Documents); nullopt when it fails, and
    // always for private keys, which have no shell behind them.
    std::optional<std::string> knownDocumentsFolder() const override;

    // Registry paths are already paths on this machine.
    std::filesystem::path toLocalPath(const std::string& text) const override;

private:
    std::wstring machineKey_;
    std::wstring userKey_;
    bool redirected_ = false;
};

} // namespace Vantrim::platform
