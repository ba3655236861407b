// The profile-name rule over arbitrary Profile.con bytes, alone and through
// the listing of a Profiles folder that holds one profile.

#include "FuzzSupport.h"
#include "profiles/ProfileList.h"
#include "profiles/SettingsFile.h"

using namespace Vantrim;
using namespace Vantrim::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const profiles::Lines lines = profiles::splitLines(profiles::decodeSettingsText(bytes));
    const QString firstLine = lines.empty() ? QString() : QString::fromStdString(lines.front());

    // The name runs from index 22 to the line's last double quote, which
    // must stand at index 22 or later.
    const std::optional<QString> name = profiles::profileName(firstLine);
    const qsizetype lastQuote = firstLine.lastIndexOf(QLatin1Char('"'));
    FUZZ_REQUIRE(name.has_value() == (lastQuote >= 22));
    if (name) {
        FUZZ_REQUIRE(firstLine.size() >= 23 + name->size());
        FUZZ_REQUIRE(firstLine.mid(22, name->size()) == *name);
        FUZZ_REQUIRE(firstLine[22 + name->size()] == QLatin1Char('"'));
        FUZZ_REQUIRE(firstLine.indexOf(QLatin1Char('"'), 23 + name->size()) < 0);
    }

    // The listing keeps one entry per profile, named by the rule or, when the
    // rule finds nothing, by the folder.
    const fs::path perUser = scratchFolder() / "per-user";
    const fs::path profile = perUser / "Profiles" / "player";
    writeBytes(profile / "Profile.con", bytes);
    const profiles::ProfileListing listing = profiles::listProfiles(perUser);
    FUZZ_REQUIRE(!listing.failure);
    FUZZ_REQUIRE(listing.entries.size() == 1);
    FUZZ_REQUIRE(listing.entries.front().name == name.value_or(QStringLiteral("player")));
    FUZZ_REQUIRE(listing.entries.front().settingsFile == profile / "General.con");
    return 0;
}
