#pragma once
// Gathering the candidate prefixes named below a home folder
// (launcherCandidates). Each launcher's files are read in a file of its own:
// LutrisPrefixes.cpp, BottlesPrefixes.cpp, HeroicPrefixes.cpp,
// SteamPrefixes.cpp; PrefixGatherer.cpp holds the order of it all and the
// folders whose every subfolder is a prefix.

#include "WinePrefixes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantrim::discovery {

class PrefixGatherer {
public:
    explicit PrefixGatherer(const fs::path& home) : home_(home) {}

    // Every candidate, in the order launcherCandidates gives.
    std::vector<PrefixCandidate> gather();

private:
    void add(fs::path prefix, PrefixSource source) { found_.push_back({std::move(prefix), std::move(source)}); }

    // Each subfolder of `folder` as a prefix of `launcher`, by its name.
    void everySubfolder(const fs::path& folder, const char* launcher);

    void lutris();
    void bottles();
    void bottle(const fs::path& folder);
    void heroic();
    static fs::path withPfx(const fs::path& prefix);
    void steam();
    std::vector<fs::path> steamLibraries(const fs::path& file);
    std::optional<std::string> steamAppName(const fs::path& manifest);

    fs::path home_;
    std::vector<PrefixCandidate> found_;
};

} // namespace Vantrim::discovery
