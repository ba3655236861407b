#include "SampleHome.h"

#include "LauncherHome.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrim::screenshots {

namespace {

using fixtures::FixtureBuilder;

// The file that marks a sample folder as this program's own.
constexpr const char* markName = "made-by-vantrim-screenshots";

// When every profile of the sample was last played, as the chooser shows it.
fs::file_time_type lastPlayed()
{
    using namespace std::chrono;
    const sys_seconds time = sys_days{2024y / December / 12} + 21h + 40min;
    return file_clock::from_sys(time);
}

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

} // namespace

SampleHome::SampleHome()
    : place_(fs::path(QDir::tempPath().toStdString()) / ("vantrim-screenshots-" + std::to_string(getuid()))),
      sample_(place_ / "sample"), home_(sample_ / "home")
{
    lockPlace();
    try {
        build();
    } catch (...) {
        removeSample();
        close(lock_);
        throw;
    }
}

SampleHome::~SampleHome()
{
    removeSample();
    close(lock_); // lets the next run in
}

void SampleHome::lockPlace()
{
    // The place is a folder of this user's that no one else can write in, so
    // nothing below it can be swapped for a link by another user.
    if (mkdir(place_.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create " + place_.string() + ": " + std::generic_category().message(errno));
    struct stat status {};
    if (lstat(place_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()
        || (status.st_mode & 077) != 0)
        fail(place_.string() + " is not a private folder of this user; remove it, or set TMPDIR to another folder");

    lock_ = open((place_ / "lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0)
        fail("cannot open " + (place_ / "lock").string() + ": " + std::generic_category().message(errno));
    // Held until this run ends; the system lets go of it if the run dies.
    while (flock(lock_, LOCK_EX) != 0) {
        if (errno != EINTR)
            fail("cannot lock " + (place_ / "lock").string() + ": " + std::generic_category().message(errno));
    }

    // What an earlier run left behind, when it did not get to remove it.
    const fs::file_status left = fs::symlink_status(sample_);
    if (fs::exists(left)) {
        if (!fs::is_directory(left) || !fs::is_regular_file(fs::symlink_status(sample_ / markName)))
            fail(sample_.string() + " was not made by vantrim-screenshots; it was left as it is");
        fs::remove_all(sample_);
    }
}

void SampleHome::build()
{
    fs::create_directory(sample_);
    FixtureBuilder::writeFile(sample_ / markName,
                              "A sample installation made by vantrim-screenshots; its next run removes it.\n");

    fixtures::LauncherHome home(home_);
    // The demo's installation, as a Lutris game's prefix.
    game_ = FixtureBuilder::atPrefix(home.lutrisGame("battlefield-2", home_ / "Games" / "battlefield-2"));
    game_->buildDemo();
    for (const fs::directory_entry& profile : fs::directory_iterator(game_->profilesDir())) {
        if (fs::exists(profile.path() / "General.con"))
            fs::last_write_time(profile.path() / "General.con", lastPlayed());
    }
    // An older copy of the per-user folder, without profiles, in ~/.wine.
    fixtures::LauncherHome::makePrefix(home.dotWine());
}

void SampleHome::removeSample() const
{
    // Everything below the sample folder was made by this run, or by the
    // window's jobs from it.
    std::error_code ignored;
    fs::remove_all(sample_, ignored);
}

} // namespace Vantrim::screenshots
