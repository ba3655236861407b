// The prefixes holding the game, each counted once and ranked best first
// (ranksBefore, findGamePrefixes).

#include "WinePrefixes.h"

#include "PrefixExamination.h"

#include <algorithm>

namespace Vantrim::discovery {

namespace {

fs::path sameFolder(const fs::path& path)
{
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

} // namespace

bool ranksBefore(const GamePrefix& a, const GamePrefix& b)
{
    if (a.hasProfiles != b.hasProfiles)
        return a.hasProfiles;
    if (a.hasExecutable != b.hasExecutable)
        return a.hasExecutable;
    if (a.source.namesGame != b.source.namesGame)
        return a.source.namesGame;
    return a.lastUsed > b.lastUsed; // a time beats none
}

std::vector<GamePrefix> findGamePrefixes(const fs::path& home)
{
    // The same prefix reached twice is examined once; a launcher entry that
    // names the game wins over one that does not.
    std::vector<std::pair<fs::path, PrefixCandidate>> candidates;
    for (PrefixCandidate& candidate : launcherCandidates(home)) {
        fs::path key = sameFolder(candidate.prefix);
        auto same = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == key; });
        if (same == candidates.end())
            candidates.emplace_back(std::move(key), std::move(candidate));
        else if (candidate.source.namesGame && !same->second.source.namesGame)
            same->second.source = candidate.source;
    }

    // Different prefixes may still lead to one per-user folder (a linked
    // drive_c or users folder): that counts once too.
    std::vector<std::pair<fs::path, GamePrefix>> found;
    std::string scratch;
    for (const auto& [key, candidate] : candidates) {
        auto game = examinePrefix(candidate, scratch);
        if (!game)
            continue;
        fs::path folder = game->perUserDir.empty() ? key : sameFolder(game->perUserDir);
        auto same = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == folder; });
        if (same == found.end())
            found.emplace_back(std::move(folder), std::move(*game));
        else if (ranksBefore(*game, same->second))
            same->second = std::move(*game);
    }

    std::vector<GamePrefix> ranked;
    for (auto& entry : found)
        ranked.push_back(std::move(entry.second));
    std::stable_sort(ranked.begin(), ranked.end(), ranksBefore);
    return ranked;
}

} // namespace Vantrim::discovery
