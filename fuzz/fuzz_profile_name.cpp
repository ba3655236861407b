// The profile-name rule over arbitrary Profile.con bytes, alone and through
// the listing of a Profiles folder that holds one profile.

#include "FuzzSupport.h"
#include "platform/fence/FileSystem.h"
#include "profiles/ProfileList.h"
#include "profiles/SettingsFile.h"

using namespace Vantrim;
using namespace Vantrim::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const profiles::Lines lines = profiles::splitLines(profiles::decodeSettingsText(bytes));
    const std::string_view firstLine = lines.empty() ? std::string_view() : std::string_view(lines.front());

    // The name runs from byte 22 to the line's last double quote, which
    // must stand at byte 22 or later.
    const std::optional<std::string> name = profiles::profileName(firstLine);
    const std::size_t lastQuote = firstLine.rfind('"');
    FUZZ_REQUIRE(name.has_value() == (lastQuote != std::string_view::npos && lastQuote >= 22));
    if (name) {
        FUZZ_REQUIRE(firstLine.size() >= 23 + name->size());
        FUZZ_REQUIRE(firstLine.substr(22, name->size()) == *name);
        FUZZ_REQUIRE(firstLine[22 + name->size()] == '"');
        FUZZ_REQUIRE(firstLine.find('"', 23 + name->size()) == std::string_view::npos);
    }

    // The listing keeps one entry per profile, named by the rule or, when the
    // rule finds nothing, by the folder, as displayText shows it.
    const fs::path perUser = scratchFolder() / "per-user";
    const fs::path profile = perUser / "Profiles" / "player";
    writeBytes(profile / "Profile.con", bytes);
    const profiles::ProfileListing listing = profiles::listProfiles(perUser);
    FUZZ_REQUIRE(!listing.failure);
    FUZZ_REQUIRE(listing.entries.size() == 1);
    FUZZ_REQUIRE(listing.entries.front().name
                 == QString::fromStdString(platform::displayText(name.value_or(std::string("player")))));
    FUZZ_REQUIRE(listing.entries.front().settingsFile == profile / "General.con");
    return 0;
}
