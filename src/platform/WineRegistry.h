#pragma once
// Registry values read from a Wine prefix's registry files: HKEY_CURRENT_USER
// from <prefix>/user.reg, HKEY_LOCAL_MACHINE from <prefix>/system.reg.

#include "RegistrySource.h"

namespace Vantrim::platform {

class WineRegistry final : public RegistrySource {
public:
    explicit WineRegistry(std::filesystem::path prefix);

    // $WINEPREFIX when set and not empty, ~/.wine otherwise.
    static std::filesystem::path defaultPrefix();

    std::optional<std::string> readText(RegistryRoot root, std::string_view key,
                                        std::string_view name) const override;

    // "C:\users\a\Documents" -> <prefix>/dosdevices/c:/users/a/Documents; an
    // absolute Unix path is kept as it is.
    std::filesystem::path toLocalPath(const std::string& text) const override;

    const std::filesystem::path& prefix() const { return prefix_; }

private:
    std::filesystem::path prefix_;
};

// Looks up `name` under `key` in the text of one Wine registry file. Exposed
// for tests and fuzzing.
std::optional<std::string> findWineRegistryValue(std::string_view fileText, std::string_view key,
                                                 std::string_view name);

} // namespace Vantrim::platform
