// The favourites load -> apply round trip and the history cleaning over
// arbitrary General.con bytes, on a real file. Every line that is neither a
// favourite-server nor a server-history line comes back byte for byte and in
// order; a failed cleaning leaves the file as it was.

#include "FuzzSupport.h"
#include "profiles/Favourites.h"
#include "profiles/History.h"

using namespace Vantrim;
using namespace Vantrim::fuzz;
using profiles::FavouriteServer;
using profiles::Lines;

namespace {

bool isFavouriteLine(const std::string& line)
{
    return profiles::carriesKeyword(line, profiles::favouriteKeyword)
           && !profiles::carriesKeyword(line, profiles::filterKeyword);
}

// The bytes a rewrite writes for `lines`: each line followed by CR LF, and a
// UTF-8 byte-order mark in front only when the text begins like one.
std::string withCrLf(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    if (text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        text.insert(0, "\xEF\xBB\xBF");
    return text;
}

// What a rewritten file holds, read again: exactly the lines written.
void checkReadsBack(const fs::path& file, const Lines& lines)
{
    FUZZ_REQUIRE(profiles::splitLines(profiles::decodeSettingsText(readBytes(file))) == lines);
}

// Whether a temporary file of the rewrite stayed beside `file`.
bool temporaryLeft(const fs::path& file)
{
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (platform::isTemporaryName(entry.path().filename().native()))
            return true;
    return false;
}

void checkFavourites(const fs::path& file, const Lines& lines)
{
    std::vector<FavouriteServer> rows;
    FUZZ_REQUIRE(profiles::loadFavourites(file, rows).outcome == profiles::Outcome::Done);
    FUZZ_REQUIRE(rows.size() == static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& l) {
                     return profiles::carriesKeyword(l, profiles::favouriteKeyword);
                 })));

    Lines written;
    for (const FavouriteServer& row : rows)
        written.push_back(profiles::lineFromFavourite(row));
    profiles::FavouritesLineHandler handler(written);
    FUZZ_REQUIRE(profiles::RewriteSettingsFile(file, handler).outcome == profiles::Outcome::Done);

    // The kept lines in order, with the list once: after the first
    // server-filter line, else where the first favourite stood, else at the end.
    Lines kept;
    std::size_t at = std::string::npos;
    for (const std::string& line : lines) {
        if (isFavouriteLine(line)) {
            if (at == std::string::npos)
                at = kept.size();
            continue;
        }
        kept.push_back(line);
    }
    const auto filter = std::find_if(kept.begin(), kept.end(), [](const std::string& line) {
        return profiles::carriesKeyword(line, profiles::filterKeyword);
    });
    if (filter != kept.end())
        at = static_cast<std::size_t>(filter - kept.begin()) + 1;
    else if (at == std::string::npos)
        at = kept.size();
    Lines expected(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(at));
    expected.insert(expected.end(), written.begin(), written.end());
    expected.insert(expected.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
    FUZZ_REQUIRE(readBytes(file) == withCrLf(expected));
    checkReadsBack(file, expected);
    FUZZ_REQUIRE(!temporaryLeft(file));

    // Loaded again, the rows are the same, unless a kept line also names a
    // favourite (a server-filter line that carries both keywords).
    const bool extraRows = std::any_of(kept.begin(), kept.end(), [](const std::string& line) {
        return profiles::carriesKeyword(line, profiles::favouriteKeyword);
    });
    std::vector<FavouriteServer> again;
    FUZZ_REQUIRE(profiles::loadFavourites(file, again).outcome == profiles::Outcome::Done);
    if (!extraRows)
        FUZZ_REQUIRE(again == rows);
}

void checkHistory(const fs::path& file, std::string_view bytes, const Lines& lines)
{
    Lines reported;
    profiles::HistoryLineHandler handler([&](std::string_view name) { reported.emplace_back(name); });
    const profiles::SettingsResult result = profiles::RewriteSettingsFile(file, handler);

    Lines kept;
    Lines names;
    bool malformed = false;
    for (const std::string& line : lines) {
        if (!profiles::carriesKeyword(line, profiles::historyKeyword)) {
            kept.push_back(line);
            continue;
        }
        const std::vector<std::string> fields = profiles::quotedFields(line);
        if (fields.size() < 4) {
            malformed = true;
            break;
        }
        names.push_back(fields[3]);
    }
    FUZZ_REQUIRE(reported == names);
    if (malformed) {
        FUZZ_REQUIRE(result.outcome == profiles::Outcome::Failed);
        FUZZ_REQUIRE(readBytes(file) == bytes);
    } else {
        FUZZ_REQUIRE(result.outcome == profiles::Outcome::Done);
        // With no history to remove the file is left as it was.
        FUZZ_REQUIRE(readBytes(file) == (names.empty() ? std::string(bytes) : withCrLf(kept)));
        checkReadsBack(file, kept);
        FUZZ_REQUIRE(!temporaryLeft(file));
    }
}

// Read a piece at a time, however small the pieces, a file gives the lines
// of its whole decoded text.
void checkPieces(const fs::path& file, const Lines& lines, std::size_t pieceSize)
{
    profiles::SettingsReader reader(pieceSize);
    FUZZ_REQUIRE(reader.open(file).outcome == profiles::Outcome::Done);
    for (int walk = 0; walk < 2; ++walk) {
        Lines read;
        FUZZ_REQUIRE(reader.forEachLine([&](std::string_view line) { read.emplace_back(line); }).outcome
                     == profiles::Outcome::Done);
        FUZZ_REQUIRE(read == lines);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Lines lines = profiles::splitLines(profiles::decodeSettingsText(bytes));
    const fs::path file = scratchFolder() / "General.con";

    writeBytes(file, bytes);
    checkPieces(file, lines, size > 0 ? 1 + data[0] % 32 : 1);
    checkFavourites(file, lines);
    writeBytes(file, bytes);
    checkHistory(file, bytes, lines);
    return 0;
}
