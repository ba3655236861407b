// The settings file: line kinds, quoted fields, the written favourite line,
// reading text, and the rewrite on real files, including a failure at every
// step of it.

#include "FaultAt.h"
#include "TestFolder.h"
#include "platform/fence/FileSystem.h"
#include "profiles/SettingsFile.h"

#include <QTest>

#include <optional>

using namespace Vantrim;
using namespace Vantrim::profiles;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Vantrim::profiles::Lines)
Q_DECLARE_METATYPE(Vantrim::platform::FileOp)
Q_DECLARE_METATYPE(Vantrim::profiles::Outcome)

namespace {

// Keeps every line, drops "drop", writes "twice" twice, fails at "fail" and
// writes "end" after the last line; every kept line is upper-cased.
class SampleHandler : public LineHandler {
public:
    void handle(std::string_view line, LineOutput& out) override
    {
        if (line == "fail")
            throw std::runtime_error("handler gave up");
        if (line == "drop")
            return;
        std::string upper(line);
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        out.line(upper);
        if (line == "twice")
            out.line(upper);
    }
};

// Fails the nth step `op` on `target`, when given, and keeps what the copy
// held when the failed rewrite removed it.
// Stands for the rewrite's copy of the settings file `file`, whatever name
// it drew.
fs::path theCopy(const fs::path& file)
{
    return file.parent_path() / ("<copy of " + file.filename().string() + ">");
}
bool isTheCopy(const fs::path& on, const fs::path& path)
{
    const std::string name = path.filename().string();
    if (!name.starts_with("<copy of "))
        return on == path;
    return isTemporaryOf(on, path.parent_path() / name.substr(9, name.size() - 10));
}
bool copyLeft(const fs::path& copy)
{
    const std::string name = copy.filename().string();
    return temporaryLeftBeside(copy.parent_path() / name.substr(9, name.size() - 10));
}

class CopyWatch {
public:
    explicit CopyWatch(fs::path copy, std::optional<FileOp> op = std::nullopt, fs::path target = {}, int nth = 1,
                       std::error_code error = std::make_error_code(std::errc::permission_denied))
        : hook_([=, this](FileOp asked, const fs::path& on) -> std::error_code {
              if (asked == FileOp::RemoveFile && isTheCopy(on, copy) && fs::is_regular_file(on))
                  removed = readFile(on);
              return op && asked == *op && isTheCopy(on, target) && ++seen == nth ? error : std::error_code();
          })
    {
    }

    std::optional<std::string> removed; // the copy's bytes as it was removed
    int seen = 0;                       // how often the failing step was asked for

private:
    platform::FaultHookOverride hook_;
};

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void keywordTest_data()
    {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::string>("keyword");
        QTest::addColumn<bool>("carries");
        QTest::newRow("after a prefix") << std::string("GeneralSettings.addFavouriteServer \"a\"")
                                        << std::string(favouriteKeyword) << true;
        QTest::newRow("at index 1") << std::string(" addServerHistory") << std::string(historyKeyword) << true;
        QTest::newRow("at the first character") << std::string("addFavouriteServer \"a\" 1 \"b\"")
                                                << std::string(favouriteKeyword) << false;
        QTest::newRow("first at 0, again later") << std::string("setServerFilter setServerFilter")
                                                 << std::string(filterKeyword) << false;
        QTest::newRow("other letter case") << std::string("GeneralSettings.addserverhistory")
                                           << std::string(historyKeyword) << false;
        // The command before the first double quote decides; the names
        // after it are the player's.
        QTest::newRow("inside a quoted name") << std::string("x.addFavouriteServer \"a\" 1 \"my addServerHistory\"")
                                              << std::string(historyKeyword) << false;
        const std::string fans = "GeneralSettings.addFavouriteServer \"1.2.3.4\" 29900 \"setServerFilter Fans\"";
        QTest::newRow("favourite named setServerFilter Fans: no filter") << fans << std::string(filterKeyword) << false;
        QTest::newRow("favourite named setServerFilter Fans: a favourite")
            << fans << std::string(favouriteKeyword) << true;
        QTest::newRow("favourite named addServerHistory Club: no history")
            << std::string("GeneralSettings.addFavouriteServer \"1.2.3.4\" 29900 \"addServerHistory Club\"")
            << std::string(historyKeyword) << false;
        QTest::newRow("the game's filter line")
            << std::string("GeneralSettings.setServerFilter \"\" 0 1 1 0 0 0 \"\" 0 64 \"\"") << std::string(filterKeyword)
            << true;
        QTest::newRow("the game's history line")
            << std::string("GeneralSettings.addServerHistory \"1.2.3.4\" 29900 \"Gulf\" 1733990400")
            << std::string(historyKeyword) << true;
        QTest::newRow("keyword right before the first quote") << std::string("x.setServerFilter\"")
                                                              << std::string(filterKeyword) << true;
        QTest::newRow("keyword cut by the first quote") << std::string("x.setServerFilte\"r")
                                                        << std::string(filterKeyword) << false;
        QTest::newRow("empty line") << std::string() << std::string(filterKeyword) << false;
        QTest::newRow("a near miss before the keyword")
            << std::string("x.addFavouriteServe addFavouriteServer") << std::string(favouriteKeyword) << true;
        QTest::newRow("keyword's last letter repeated") << std::string("rrrrsetServerFilterr")
                                                        << std::string(filterKeyword) << true;
        QTest::newRow("at the very end") << std::string("xaddServerHistory") << std::string(historyKeyword) << true;
        QTest::newRow("cut short at the end") << std::string("x.addServerHistor") << std::string(historyKeyword)
                                              << false;
    }
    void keywordTest()
    {
        QFETCH(std::string, line);
        QFETCH(std::string, keyword);
        QFETCH(bool, carries);
        QCOMPARE(carriesKeyword(line, keyword), carries);
        QCOMPARE(KeywordSearch(keyword).carriedBy(line), carries);
    }

    void quotedFields_data()
    {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<Lines>("fields");
        QTest::newRow("no quote") << std::string("plain") << Lines{"plain"};
        QTest::newRow("empty line") << std::string() << Lines{""};
        QTest::newRow("adjacent quotes") << std::string("a\"\"b") << Lines{"a", "", "b"};
        QTest::newRow("quote at both ends") << std::string("\"x\"") << Lines{"", "x", ""};
        QTest::newRow("three quotes") << std::string("h \"1.2.3.4\" 80 \" name  ") << Lines{"h ", "1.2.3.4", " 80 ", " name  "};
    }
    void quotedFields()
    {
        QFETCH(std::string, line);
        QFETCH(Lines, fields);
        QCOMPARE(profiles::quotedFields(line), fields);
    }

    void writtenFavouriteLine_data()
    {
        QTest::addColumn<std::string>("address");
        QTest::addColumn<std::string>("port");
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("line");
        QTest::newRow("ordinary") << std::string("A") << std::string("29900") << std::string("Alpha")
                                  << std::string("GeneralSettings.addFavouriteServer \"A\" 29900 \"Alpha\"");
        QTest::newRow("all empty") << std::string() << std::string() << std::string()
                                   << std::string("GeneralSettings.addFavouriteServer \"\"  \"\"");
        QTest::newRow("spaces kept") << std::string(" 1.2.3.4 ") << std::string("80") << std::string(" My server ")
                                     << std::string("GeneralSettings.addFavouriteServer \" 1.2.3.4 \" 80 \" My server \"");
    }
    void writtenFavouriteLine()
    {
        QFETCH(std::string, address);
        QFETCH(std::string, port);
        QFETCH(std::string, name);
        QFETCH(std::string, line);
        const std::string written = favouriteServerLine(address, port, name);
        QCOMPARE(written, line);
        QCOMPARE(written.find(favouriteKeyword), std::size_t(16));
        QVERIFY(carriesKeyword(written, favouriteKeyword));
        const Lines fields = profiles::quotedFields(written);
        QCOMPARE(fields.size(), std::size_t(5));
        QCOMPARE(fields[1], address);
        QCOMPARE(fields[2], " " + port + " ");
        QCOMPARE(fields[3], name);
    }

    void readingText_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("empty") << std::string() << Lines{};
        QTest::newRow("one line end") << std::string("\n") << Lines{""};
        QTest::newRow("CR, LF and CR LF") << std::string("a\rb\nc\r\nd") << Lines{"a", "b", "c", "d"};
        QTest::newRow("LF CR is two ends") << std::string("a\n\rb") << Lines{"a", "", "b"};
        QTest::newRow("empty lines kept") << std::string("a\r\n\r\n\r\nb\r\n") << Lines{"a", "", "", "b"};
        QTest::newRow("UTF-8 byte-order mark") << std::string("\xEF\xBB\xBFx\r\ny") << Lines{"x", "y"};
        QTest::newRow("invalid UTF-8 untouched") << std::string("caf\xE9 \xC3\x28 \xFF\n\xED\xA0\x80")
                                                 << Lines{"caf\xE9 \xC3\x28 \xFF", "\xED\xA0\x80"};
        QTest::newRow("UTF-16 LE") << std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE", 14)
                                   << Lines{"a\xC3\xA9", "\xF0\x9F\x98\x80"};
        QTest::newRow("UTF-16 BE") << std::string("\xFE\xFF\0a\0\n\0b", 8) << Lines{"a", "b"};
        QTest::newRow("UTF-16 broken pair and odd byte") << std::string("\xFF\xFE\x00\xD8z\0!", 7)
                                                         << Lines{"\xEF\xBF\xBDz\xEF\xBF\xBD"};
    }
    void readingText()
    {
        QFETCH(std::string, bytes);
        QFETCH(Lines, lines);
        QCOMPARE(splitLines(decodeSettingsText(bytes)), lines);
    }

    // A file larger than a piece is read piece by piece where its bytes
    // need no converting, and whole otherwise: either way the lines are those
    // of the whole decoded text, walk after walk, whatever falls on the
    // pieces' edges.
    void readingPieceByPiece_data()
    {
        constexpr std::size_t piece = SettingsReader::defaultPieceSize;
        auto numbered = [](std::size_t bytes, std::string_view end) {
            std::string text;
            for (int i = 0; text.size() < bytes; ++i)
                text += "GeneralSettings.line " + std::to_string(i) + std::string(i % 7, 'x') + std::string(end);
            return text;
        };
        auto utf16 = [](std::string_view ascii, bool mark) {
            std::string text = mark ? "\xFF\xFE" : "";
            for (char c : ascii)
                text += std::string{c, '\0'};
            return text;
        };
        QTest::addColumn<std::string>("bytes");
        QTest::newRow("CR LF across the first piece's edge")
            << std::string(piece - 1, 'a') + "\r\n" + numbered(2 * piece, "\r\n");
        QTest::newRow("a line longer than two pieces")
            << numbered(piece / 2, "\r\n") + std::string(2 * piece + 5, 'b') + "\r\n" + numbered(piece, "\r\n");
        QTest::newRow("UTF-8 byte-order mark") << "\xEF\xBB\xBF" + numbered(3 * piece, "\r\n");
        // An even size not ending in CR LF might be UTF-16 without a mark,
        // which only the whole file tells; an odd size never is.
        auto ofParity = [](std::string text, std::size_t parity, std::string_view filler) {
            return text.size() % 2 == parity ? text : text + std::string(filler);
        };
        QTest::newRow("LF only, odd size, no last end") << ofParity(numbered(3 * piece, "\n") + "tail", 1, "!");
        QTest::newRow("LF only, even size") << ofParity(numbered(3 * piece, "\n"), 0, "\n");
        QTest::newRow("CR only") << numbered(3 * piece, "\r") + "\r\n";
        QTest::newRow("NUL bytes inside lines") << numbered(piece, "\r\n") + std::string("a\0b\0c", 5) + "\r\n"
                                                         + numbered(piece, "\r\n");
        QTest::newRow("UTF-16 with a byte-order mark") << utf16(numbered(piece, "\r\n"), true);
        QTest::newRow("UTF-16 without one") << utf16(numbered(piece, "\r\n"), false);
    }
    void readingPieceByPiece()
    {
        QFETCH(std::string, bytes);
        QVERIFY(bytes.size() > SettingsReader::defaultPieceSize);
        TestFolder folder;
        writeFile(folder / "General.con", bytes);
        const Lines expected = splitLines(decodeSettingsText(bytes));
        SettingsReader reader;
        QCOMPARE(reader.open(folder / "General.con").outcome, Outcome::Done);
        for (int walk = 0; walk < 2; ++walk) {
            Lines lines;
            QCOMPARE(reader.forEachLine([&](std::string_view line) { lines.emplace_back(line); }).outcome,
                     Outcome::Done);
            QVERIFY2(lines == expected, qPrintable(QString("walk %1: %2 lines, %3 expected")
                                                       .arg(walk).arg(lines.size()).arg(expected.size())));
        }
        // A walk stopped early, and the next one starts again at the top.
        Lines firstThree;
        reader.forEachLine([&](std::string_view line) { return firstThree.emplace_back(line), firstThree.size() < 3; });
        QVERIFY(firstThree == Lines(expected.begin(), expected.begin() + 3));
    }

    // The rewrite on real files: what comes back for what was there.
    void rewrite_data()
    {
        QTest::addColumn<std::string>("before");
        QTest::addColumn<std::string>("after");
        QTest::newRow("LF only") << std::string("a\nb\n") << std::string("A\r\nB\r\n");
        QTest::newRow("mixed ends, last without") << std::string("a\rb\r\nc\nd") << std::string("A\r\nB\r\nC\r\nD\r\n");
        QTest::newRow("UTF-8 byte-order mark") << std::string("\xEF\xBB\xBFx\r\n") << std::string("X\r\n");
        QTest::newRow("UTF-16 LE") << std::string("\xFF\xFE" "x\0\xE9\0\r\0\n\0", 10) << std::string("X\xC3\xA9\r\n");
        QTest::newRow("UTF-16 BE") << std::string("\xFE\xFF\0x\0\n", 6) << std::string("X\r\n");
        QTest::newRow("empty") << std::string() << std::string();
        QTest::newRow("invalid UTF-8 kept") << std::string("n \xE9\xFF\xC3\r\n") << std::string("N \xE9\xFF\xC3\r\n");
        QTest::newRow("dropped, doubled, empty lines")
            << std::string("drop\n\ntwice\n\n") << std::string("\r\nTWICE\r\nTWICE\r\n\r\n");
    }
    void rewrite()
    {
        QFETCH(std::string, before);
        QFETCH(std::string, after);
        TestFolder folder;
        const fs::path file = folder / "General.con";
        writeFile(file, before);
        SampleHandler handler;
        const SettingsResult result = RewriteSettingsFile(file, handler);
        QCOMPARE(result.outcome, Outcome::Done);
        QCOMPARE(readFile(file), after);
        QVERIFY(!copyLeft(theCopy(folder / "General.con")));
    }

    void endLinesFollowTheLastLine()
    {
        struct Appending : LineHandler {
            Lines seen;
            bool preview(std::string_view line) override { return seen.emplace_back(line), true; }
            void handle(std::string_view line, LineOutput& out) override { out.line(line); }
            void end(LineOutput& out) override { out.line("tail"); }
        } handler;
        TestFolder folder;
        writeFile(folder / "General.con", "a\nb");
        QCOMPARE(RewriteSettingsFile(folder / "General.con", handler).outcome, Outcome::Done);
        QCOMPARE(handler.seen, (Lines{"a", "b"}));
        QCOMPARE(readFile(folder / "General.con"), std::string("a\r\nb\r\ntail\r\n"));
    }

    // A copy left by a rewrite stopped part-way is removed; the player's
    // own file of the old copy's name stays.
    void leftoverCopyIsRemoved()
    {
        TestFolder folder;
        writeFile(folder / "General.con", "x\n");
        writeFile(folder / ".General.con.vantrim-0Abc9z.tmp", "a much longer copy left by an earlier rewrite\r\n");
        writeFile(folder / "General.conbak", "the player's own\r\n");
        SampleHandler handler;
        QCOMPARE(RewriteSettingsFile(folder / "General.con", handler).outcome, Outcome::Done);
        QCOMPARE(readFile(folder / "General.con"), std::string("X\r\n"));
        QVERIFY(!copyLeft(theCopy(folder / "General.con")));
        QCOMPARE(readFile(folder / "General.conbak"), std::string("the player's own\r\n"));
    }

    // A read-only settings file is left as it is, and the copy with the new
    // content is removed; a writable one keeps its permissions through the rewrite. (The
    // mode bits are read, not relied on to stop root.)
    void permissionsOfTheSettingsFile()
    {
        TestFolder folder;
        const fs::path file = folder / "General.con";
        writeFile(file, "x\n");
        SampleHandler handler;
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        {
            CopyWatch watch(theCopy(folder / "General.con"));
            const SettingsResult refused = RewriteSettingsFile(file, handler);
            QCOMPARE(refused.outcome, Outcome::Failed);
            QCOMPARE(watch.removed, std::optional<std::string>("X\r\n"));
        }
        QCOMPARE(readFile(file), std::string("x\n"));
        QVERIFY(!copyLeft(theCopy(folder / "General.con")));

        const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        fs::permissions(file, mode);
        QCOMPARE(RewriteSettingsFile(file, handler).outcome, Outcome::Done);
        QCOMPARE(readFile(file), std::string("X\r\n"));
#ifdef _WIN32
        // Of these bits Windows keeps only the read-only attribute.
        QVERIFY((fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none);
#else
        QCOMPARE(fs::status(file).permissions(), mode);
#endif
    }

    void missingFileIsNotFound()
    {
        TestFolder folder;
        SampleHandler handler;
        QCOMPARE(RewriteSettingsFile(folder / "General.con", handler).outcome, Outcome::FileNotFound);
        QVERIFY(!copyLeft(theCopy(folder / "General.con")));
        Lines lines;
        QCOMPARE(readSettingsLines(folder / "General.con", lines).outcome, Outcome::FileNotFound);
    }

    // A failure at each step: the settings file is the old or the new
    // content, whole, and the copy, holding what was written before the
    // failure, is removed.
    void failureAtEachStep_data()
    {
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<QString>("on"); // "file", "copy" or "folder"
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("copy"); // "absent" (never made, or moved), or the copy's content as removed
        const QString whole = "ONE\r\nTWO\r\nTHREE\r\n";
        QTest::newRow("open, not found") << FileOp::OpenRead << "file" << 1 << true << Outcome::FileNotFound << false << "absent";
        QTest::newRow("open, denied") << FileOp::OpenRead << "file" << 1 << false << Outcome::Failed << false << "absent";
        QTest::newRow("create copy") << FileOp::OpenWrite << "copy" << 1 << false << Outcome::Failed << false << "absent";
        QTest::newRow("read") << FileOp::Read << "file" << 1 << false << Outcome::Failed << false << "";
        QTest::newRow("write") << FileOp::Write << "copy" << 1 << false << Outcome::Failed << false << "";
        QTest::newRow("flush copy") << FileOp::Sync << "copy" << 1 << false << Outcome::Failed << false << whole;
        QTest::newRow("replace, denied") << FileOp::Replace << "file" << 1 << false << Outcome::Failed << false << whole;
        QTest::newRow("replace, copy gone") << FileOp::Replace << "file" << 1 << true << Outcome::FileNotFound << false << whole;
#ifdef _WIN32 // Windows flushes the renamed file again, which writes the rename through
        QTest::newRow("flush after the replace") << FileOp::Sync << "file" << 1 << false << Outcome::Failed << true << "absent";
#else // the rename lasts once its folder is flushed
        QTest::newRow("flush folder") << FileOp::Sync << "folder" << 1 << false << Outcome::Failed << true << "absent";
#endif
    }
    void failureAtEachStep()
    {
        QFETCH(FileOp, op);
        QFETCH(QString, on);
        QFETCH(int, nth);
        QFETCH(bool, notFound);
        QFETCH(Outcome, outcome);
        QFETCH(bool, replaced);
        QFETCH(QString, copy);
        TestFolder folder;
        const fs::path file = folder / "General.con";
        const fs::path copyPath = theCopy(folder / "General.con");
        const std::string old = "one\ntwo\nthree";
        writeFile(file, old);
        const fs::path target = on == "file" ? file : on == "copy" ? copyPath : folder.path();
        CopyWatch watch(copyPath, op, target, nth,
                        std::make_error_code(notFound ? std::errc::no_such_file_or_directory : std::errc::permission_denied));

        SampleHandler handler;
        const SettingsResult result = RewriteSettingsFile(file, handler);
        QCOMPARE(watch.seen, nth);
        QCOMPARE(result.outcome, outcome);
        // The copy is named by the name it drew.
        const std::string named = on == "copy" ? (folder / ".General.con.vantrim-").string() : target.string();
        if (outcome == Outcome::Failed)
            QVERIFY2(QString::fromStdString(result.description).contains(QString::fromStdString(named)),
                     result.description.c_str());
        QCOMPARE(readFile(file), replaced ? std::string("ONE\r\nTWO\r\nTHREE\r\n") : old);
        QCOMPARE(result.fileChanged, replaced && outcome == Outcome::Failed);
        QVERIFY(!copyLeft(copyPath));
        QCOMPARE(watch.removed.has_value(), copy != "absent");
        if (copy != "absent")
            QCOMPARE(QString::fromStdString(*watch.removed), copy);
    }

    // A long file goes to the system in large pieces: every line arrives, in
    // order, and a failure far into it has put only whole lines before it in
    // the copy it removes (those of the pieces before it when a write fails).
    void longRewrite_data()
    {
        QTest::addColumn<QString>("failure"); // "", "handler" or "write"
        QTest::newRow("whole") << "";
        QTest::newRow("handler fails") << "handler";
        QTest::newRow("write fails") << "write";
    }
    void longRewrite()
    {
        QFETCH(QString, failure);
        constexpr int lines = 50000;
        constexpr int failAt = 40000; // the line that fails, counting from 1
        TestFolder folder;
        const fs::path file = folder / "General.con";
        std::string text, upper;
        for (int i = 1; i <= lines; ++i) {
            const std::string line = i == failAt && failure == "handler" ? "fail" : "line " + std::to_string(i);
            text += line + "\n";
            if (i < failAt || failure != "handler")
                upper += "LINE " + std::to_string(i) + "\r\n";
        }
        writeFile(file, text);
        const fs::path copyPath = theCopy(folder / "General.con");
        constexpr int failedWrite = 3; // of some ten pieces
        CopyWatch watch(copyPath, failure == "write" ? std::optional(FileOp::Write) : std::nullopt, copyPath,
                        failedWrite);

        SampleHandler handler;
        const SettingsResult result = RewriteSettingsFile(file, handler);
        QCOMPARE(result.outcome, failure.isEmpty() ? Outcome::Done : Outcome::Failed);
        QVERIFY(readFile(file) == (failure.isEmpty() ? upper : text));
        QVERIFY(!copyLeft(copyPath));
        // A failed write hands on what was gathered before it; a handler that
        // fails leaves what was gathered unwritten.
        if (failure == "write")
            QVERIFY(watch.removed && watch.removed->size() >= (failedWrite - 1) * LineOutput::handOnSize
                    && watch.removed->size() < upper.size() / 2 && upper.starts_with(*watch.removed)
                    && watch.removed->ends_with("\r\n"));
        if (failure == "handler")
            QVERIFY(watch.removed && upper.starts_with(*watch.removed) && watch.removed->ends_with("\r\n"));
    }

    // A handler that writes many lines in place of one (as apply writes the
    // favourites) has them handed to the file in pieces as it goes: all of
    // them arrive in order, and a failed write stops the run, leaving the
    // settings file whole and in the copy only lines written before it.
    void longRunInPlaceOfOneLine_data()
    {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("whole") << false;
        QTest::newRow("second write fails") << true;
    }
    void longRunInPlaceOfOneLine()
    {
        QFETCH(bool, writeFails);
        class RunHandler : public LineHandler {
        public:
            void handle(std::string_view line, LineOutput& out) override
            {
                out.line(line);
                if (line != "run")
                    return;
                for (int i = 0; i < 20000; ++i) {
                    out.line("row " + std::to_string(i));
                    ++written;
                }
            }
            int written = 0;
        };
        TestFolder folder;
        const fs::path file = folder / "General.con";
        const std::string old = "before\nrun\nafter\n";
        writeFile(file, old);
        std::string whole = "before\r\nrun\r\n";
        for (int i = 0; i < 20000; ++i)
            whole += "row " + std::to_string(i) + "\r\n";
        whole += "after\r\n";
        QVERIFY(whole.size() > 2 * LineOutput::handOnSize);
        const fs::path copyPath = theCopy(folder / "General.con");
        CopyWatch watch(copyPath, writeFails ? std::optional(FileOp::Write) : std::nullopt, copyPath, 2);

        RunHandler handler;
        const SettingsResult result = RewriteSettingsFile(file, handler);
        QCOMPARE(handler.written, 20000);
        QCOMPARE(result.outcome, writeFails ? Outcome::Failed : Outcome::Done);
        if (!writeFails) {
            QVERIFY(readFile(file) == whole);
            return;
        }
        QCOMPARE(readFile(file), old);
        QVERIFY(!copyLeft(copyPath));
        QVERIFY(watch.removed);
        const std::string copy = *watch.removed;
        QVERIFY(copy.size() < whole.size() - LineOutput::handOnSize);
        QVERIFY(copy.ends_with("\r\n"));
        QVERIFY(whole.starts_with(copy));
    }

    void handlerFailureEndsTheRewrite()
    {
        TestFolder folder;
        writeFile(folder / "General.con", "one\nfail\nthree\n");
        SampleHandler handler;
        CopyWatch watch(theCopy(folder / "General.con"));
        const SettingsResult result = RewriteSettingsFile(folder / "General.con", handler);
        QCOMPARE(result.outcome, Outcome::Failed);
        QCOMPARE(result.description, std::string("handler gave up"));
        QCOMPARE(readFile(folder / "General.con"), std::string("one\nfail\nthree\n"));
        QVERIFY(watch.removed); // made, and removed
        QVERIFY(!copyLeft(theCopy(folder / "General.con")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
