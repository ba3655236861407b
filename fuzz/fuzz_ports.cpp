// The two port mappings, cell text and the written favourite line over
// arbitrary bytes: input = address, port and name separated by 0x1F.

#include "FuzzSupport.h"
#include "profiles/Favourites.h"

#include <array>

using namespace Vantrim;
using namespace Vantrim::fuzz;
using profiles::FavouriteServer;

namespace {

// File form, shown form.
constexpr std::array<std::pair<const char*, const char*>, 7> pairs{{
    {"29900", "16567"}, {"29901", "16568"}, {"29902", "16569"}, {"16865", "16767"},
    {"29903", "16768"}, {"29904", "16769"}, {"29905", "16770"},
}};

// A whole-text lookup: what each mapping amounts to for a port text of at
// most five characters.
QString lookUp(const QString& port, bool toShown)
{
    for (const auto& [file, shown] : pairs) {
        if (port == QLatin1String(toShown ? file : shown))
            return QLatin1String(toShown ? shown : file);
    }
    return port;
}

bool isPairValue(const QString& port, bool shownForm)
{
    return lookUp(port, !shownForm) != port;
}

// The quick check and copy of a favourite line agree with the row the grid
// makes of it: the same broken column, and the same line written.
void checkQuickLine(std::string_view line)
{
    std::string quick;
    const int broken = profiles::appendCheckedFavouriteLine(quick, line);
    const FavouriteServer row = profiles::favouriteFromLine(line);
    FUZZ_REQUIRE(broken == profiles::brokenCell(row));
    if (broken < 0)
        FUZZ_REQUIRE(quick == profiles::lineFromFavourite(row));
    else
        FUZZ_REQUIRE(quick.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    checkQuickLine(bytes);

    // Any bytes survive the trip into a cell and back.
    const QString cell = profiles::cellText(bytes);
    FUZZ_REQUIRE(profiles::cellBytes(cell) == bytes);

    const QString shown = profiles::shownPort(cell);
    const QString file = profiles::filePort(cell);
    if (cell.size() <= 5) {
        FUZZ_REQUIRE(shown == lookUp(cell, true));
        FUZZ_REQUIRE(file == lookUp(cell, false));
        // Back again, unless the text already was a value of the other form.
        if (!isPairValue(cell, true))
            FUZZ_REQUIRE(profiles::filePort(shown) == cell);
        if (!isPairValue(cell, false))
            FUZZ_REQUIRE(profiles::shownPort(file) == cell);
    }

    // A row written as a line and read back: address and name trimmed, the
    // port through both mappings, nothing else changed.
    const std::size_t first = bytes.find('\x1F');
    const std::size_t second = first == std::string_view::npos ? first : bytes.find('\x1F', first + 1);
    if (second == std::string_view::npos)
        return 0;
    const FavouriteServer row{profiles::cellText(bytes.substr(second + 1)), profiles::cellText(bytes.substr(0, first)),
                              profiles::cellText(bytes.substr(first + 1, second - first - 1))};
    const std::string line = profiles::lineFromFavourite(row);
    checkQuickLine(line);
    FUZZ_REQUIRE(line.find_first_of("\r\n") == std::string::npos);
    FUZZ_REQUIRE(profiles::carriesKeyword(line, profiles::favouriteKeyword));
    const bool plain = !row.address.contains(QLatin1Char('"')) && !row.port.contains(QLatin1Char('"'))
                       && !row.name.contains(QLatin1Char('"'));
    if (!plain)
        return 0;
    const FavouriteServer back = profiles::favouriteFromLine(line);
    const auto oneLine = [](const QString& text) { return profiles::withoutLineBreaks(text).trimmed(); };
    FUZZ_REQUIRE(back.address == oneLine(row.address));
    FUZZ_REQUIRE(back.name == oneLine(row.name));
    FUZZ_REQUIRE(back.port == profiles::shownPort(profiles::filePort(oneLine(row.port))));
    return 0;
}
