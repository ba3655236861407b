// The profile jobs against folders that move under them: two profile
// folders exchanged over and over by another thread while Clean History and
// Update Profile run, and a profile folder that is a link to another. Each
// run must change the profile picked, or nothing, and say which.

#include "FixtureBuilder.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileList.h"
#include "platform/jobs/LinkRefusal.h"
#include "profiles/ProfileReport.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace Vantrim;
using namespace Vantrim::test;
using fixtures::FixtureBuilder;
using platform::JobOutcome;
namespace fs = std::filesystem;

namespace {

// A profile folder held open from the start, so that its files are found
// wherever its name has gone.
class HeldFolder {
public:
    // The descriptor is opened on the folder itself, so later openat calls reach the same files
    // whichever name the Exchanger has moved it to.
    explicit HeldFolder(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~HeldFolder() { ::close(fd_); }
    std::string read(const char* name) const
    {
        std::string bytes;
        const int fd = ::openat(fd_, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return "(missing)";
        char block[4096];
        // Reads in 4096-byte blocks until read returns 0 at end of file, or a negative value on
        // error, and keeps what was read so far.
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
            bytes.append(block, std::size_t(got));
        ::close(fd);
        return bytes;
    }
    void write(const char* name, const std::string& bytes) const
    {
        // O_TRUNC makes each write replace the whole file, so every run starts from exactly the
        // content given.
        const int fd = ::openat(fd_, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // QVERIFY and QCOMPARE return from this void method when they fail, and the failure is
        // recorded against the running test.
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }

private:
    int fd_;
};

// Exchanges the two folders' names until stopped.
class Exchanger {
public:
    Exchanger(fs::path one, fs::path other)
        : thread_([this, one = std::move(one), other = std::move(other)] {
              while (!stop_)
                  if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
                      ++exchanges;
          })
    {
    }
    ~Exchanger()
    {
        // stop_ must be set before join, or the loop never ends and join blocks forever.
        stop_ = true;
        thread_.join();
    }
    std::atomic<long> exchanges = 0;

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

std::string generalCon(const std::string& server)
{
    return FixtureBuilder::generalConText({}, {{"10.0.0.1", "16567", server}});
}

} // namespace

class TestProfileFolders : public QObject {
    Q_OBJECT

private slots:
    // "Sniper Elite" in 0001 and "Player" in 0002, their names exchanged
    // all the while; the job is always for Player, as the list found it.
    // Sniper Elite's files never change; Player's change only when the
    // report says so, and otherwise a box says the profile moved.
    void exchangedFolders_data()
    {
        QTest::addColumn<QString>("job");
        QTest::newRow("clean history") << "history";
        QTest::newRow("update profile onto Player") << "update to";
        QTest::newRow("update profile from Player") << "update from";
    }
    void exchangedFolders()
    {
        QFETCH(QString, job);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path sniper = game.addProfile("0001", "Sniper Elite", generalCon("Sniper Server"));
        const fs::path player = game.addProfile("0002", "Player", generalCon("Player Server"));
        const HeldFolder sniperFiles(sniper);
        const HeldFolder playerFiles(player);
        // The listing is taken before the Exchanger starts, so each entry's name belongs to the
        // folder that held it at that moment.
        const profiles::ProfileListing listing = profiles::listProfiles(game.perUserDir());
        QCOMPARE(listing.entries.size(), std::size_t(2));
        // Matches a profile by the folder of its settings file and gives nullopt when no entry
        // lives there.
        const auto nameIn = [&](const fs::path& profile) {
            for (const profiles::ProfileEntry& entry : listing.entries)
                if (entry.settingsFile.parent_path() == profile)
                    return entry.profileName;
            return std::optional<std::string>();
        };
        const std::optional<std::string> sniperName = nameIn(sniper);
        const std::optional<std::string> playerName = nameIn(player);
        QCOMPARE(playerName, std::optional<std::string>("Player"));

        int changed = 0;
        int refused = 0;
        // From here on, the paths sniper and player can each name either folder. Only the
        // HeldFolder descriptors still point to a fixed one.
        Exchanger exchanger(sniper, player);
        // Runs stop at whichever limit comes first, 400 runs or 1.5 seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (int run = 0; run < 400 && std::chrono::steady_clock::now() < until; ++run) {
            // Writing through the held descriptors resets both real folders, whatever their names
            // point to at this moment.
            sniperFiles.write("General.con", generalCon("Sniper Server"));
            sniperFiles.write("Video.con", "sniper video");
            playerFiles.write("General.con", generalCon("Player Server"));
            playerFiles.write("Video.con", "player video");
            RecordingSink sink;
            platform::JobResult result;
            // The path and the expected name are passed apart, so a job that finds the name's
            // folder holding the other profile has to notice and refuse.
            if (job == "history")
                result = profiles::cleanHistory(game.perUserDir(), player / "General.con", playerName, sink);
            else if (job == "update to")
                result = profiles::updateProfile(game.perUserDir(), sniper, sniperName, player, playerName, sink);
            else
                result = profiles::updateProfile(game.perUserDir(), player, playerName, sniper, sniperName, sink);

            // Each run has to take one of two branches: either it changed the profile and said
            // nothing, or it changed nothing and showed exactly one profile-moved box.
            const bool done = result.outcome == JobOutcome::Done;
            if (done) {
                ++changed;
                QVERIFY2(sink.messages.empty(), qPrintable(sink.messages.empty() ? QString() : sink.messages.front().text));
            } else {
                ++refused;
                QCOMPARE(sink.messages.size(), std::size_t(1));
                QVERIFY2(sink.messages.front().caption == profiles::profileMovedCaption,
                         qPrintable(sink.messages.front().text));
            }
            // Checks go through the held descriptors, so they test the real profiles and not
            // whatever the paths name after the swap.
            if (job == "history") {
                QVERIFY(sniperFiles.read("General.con").find("Sniper Server") != std::string::npos);
                // Player's file counts as cleaned when its server entry is gone. This has to match
                // Done exactly, in both directions.
                const bool cleaned = playerFiles.read("General.con").find("Player Server") == std::string::npos;
                QCOMPARE(cleaned, done);
                QCOMPARE(sink.report, done ? QStringLiteral("Removed: Player Server\n") : QString());
            } else {
                const HeldFolder& from = job == "update to" ? sniperFiles : playerFiles;
                const HeldFolder& to = job == "update to" ? playerFiles : sniperFiles;
                // The source is the profile whose files are copied from, so its Video.con must
                // stay unchanged in every run.
                const std::string source = job == "update to" ? "sniper video" : "player video";
                QCOMPARE(from.read("Video.con"), source);
                // The target holds the source's video text only after a Done run, because the
                // target was reset to its own text at the top of the loop.
                QCOMPARE(to.read("Video.con") == source, done);
                QCOMPARE(sink.report.count(QStringLiteral("Moved File: ")), done ? 2 : 0);
            }
        }
        // Shows that the race really happened while the jobs ran; without it, a loop that ran
        // without interruption would pass without testing anything.
        QVERIFY2(exchanger.exchanges > 100, "the folders were hardly exchanged");
        qInfo("%d runs changed the profile, %d stopped", changed, refused);
    }

    // Profiles/0009 a link to 0001: both sides are one folder, whichever
    // way round, and nothing is copied.
    void linkToAnotherProfile_data()
    {
        QTest::addColumn<bool>("linkIsSource");
        QTest::newRow("from the link") << true;
        QTest::newRow("onto the link") << false;
    }
    void linkToAnotherProfile()
    {
        QFETCH(bool, linkIsSource);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path real = game.addProfile("0001", "Player", generalCon("Player Server"));
        const fs::path link = game.profilesDir() / "0009";
        // The link target is relative, so it resolves next to the link and 0009 names the same
        // folder as 0001.
        fs::create_directory_symlink("0001", link);
        // The tree is captured before the job, so the comparison after it catches any file that
        // was added, removed or left behind.
        const QStringList before = snapshot(game.profilesDir());
        RecordingSink sink;
        const platform::JobResult result =
            linkIsSource ? profiles::updateProfile(game.perUserDir(), link, "Player", real, "Player", sink)
                         : profiles::updateProfile(game.perUserDir(), real, "Player", link, "Player", sink);
        // Both directions are refused before any copy, so the job reports Incomplete with a count
        // of zero.
        QCOMPARE(result.outcome, JobOutcome::Incomplete);
        QCOMPARE(result.count, 0);
        QVERIFY(!sink.report.contains("Moved File"));
        QCOMPARE(sink.messages.size(), std::size_t(1));
        // The box shown depends on which side is the link: a link as source gives Same Profile,
        // and a link as target gives the link-refusal caption.
        QCOMPARE(sink.messages.front().caption,
                 linkIsSource ? QStringLiteral("Same Profile") : platform::linkRefusalCaption);
        QCOMPARE(snapshot(game.profilesDir()), before); // no temporary left either
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestProfileFolders)
#include "tst_profilefolders.moc"
