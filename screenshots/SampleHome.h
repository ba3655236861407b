#pragma once
// The sample the pictures are taken over: a home folder laid out as a Linux
// player's, with the demo's installation in the prefix of a Lutris game and
// the game's per-user folder in ~/.wine as well, so that start-up finds two
// prefixes and asks which one.
//
// It is built at one fixed place, <temp>/vantrim-screenshots-<uid>/sample,
// so that every run shows the same text. The place is held under a lock for
// the whole run (two runs at once take turns) and rebuilt on each run; a
// folder there is removed only when it carries this program's mark, and the
// sample is removed again at the end.

#include "FixtureBuilder.h"

#include <filesystem>
#include <optional>

namespace Vantrim::screenshots {

namespace fs = std::filesystem;

class SampleHome {
public:
    // Waits for the place to be free, then builds the sample. Throws when
    // the place is not this user's private folder or holds a sample folder
    // not made by this program.
    SampleHome();
    ~SampleHome();
    SampleHome(const SampleHome&) = delete;
    SampleHome& operator=(const SampleHome&) = delete;

    const fs::path& home() const { return home_; }
    // The demo's installation: the prefix the chooser lists first.
    const fixtures::FixtureBuilder& game() const { return *game_; }

private:
    void lockPlace();
    void build();
    void removeSample() const;

    fs::path place_;
    fs::path sample_;
    fs::path home_;
    int lock_ = -1;
    std::optional<fixtures::FixtureBuilder> game_;
};

} // namespace Vantrim::screenshots
