// Inputs the fuzz targets found to break a property, kept as ordinary tests.

#include "TestFolder.h"
#include "profiles/History.h"
#include "profiles/SettingsFile.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::profiles;
using namespace Vantrim::test;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(std::string)

class TestFuzzFindings : public QObject {
    Q_OBJECT

private slots:
    // A settings file whose text (after a dropped byte-order mark) begins
    // with bytes that form a byte-order mark themselves: rewritten, it must
    // read back as the same lines, not be taken for UTF-16 or lose bytes.
    void textThatBeginsLikeAByteOrderMark_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<std::string>("written");
        QTest::newRow("fuzz_general_con crash-1c5fe28e")
            << std::string("\xEF\xBB\xBF\xFE\xFF" "aAaaaaaP\xEF\n\n\n\n\xFE\x8C" "addFavouriteServer")
            << std::string("\xEF\xBB\xBF\xFE\xFF" "aAaaaaaP\xEF\r\n\r\n\r\n\r\n\xFE\x8C" "addFavouriteServer\r\n");
        QTest::newRow("UTF-16 little-endian mark after the UTF-8 one")
            << std::string("\xEF\xBB\xBF\xFF\xFEx\r\n") << std::string("\xEF\xBB\xBF\xFF\xFEx\r\n");
        QTest::newRow("two UTF-8 marks") << std::string("\xEF\xBB\xBF\xEF\xBB\xBFx\n")
                                         << std::string("\xEF\xBB\xBF\xEF\xBB\xBFx\r\n");
        QTest::newRow("UTF-16 text that begins with U+FEFF")
            << std::string("\xFF\xFE\xFF\xFEx\0", 6) << std::string("\xEF\xBB\xBF\xEF\xBB\xBFx\r\n");
        QTest::newRow("fuzz_general_con crash-e93c161f: written, it looked like UTF-16")
            << std::string("eneSter\rl\0a\n\0G\0e\0n\0e\0r\0a\0l", 26)
            << std::string("eneSter\r\nl\0a\r\n\0G\0e\0n\0e\0r\0a\0l\r\n", 30);
        QTest::newRow("ordinary text gains no mark") << std::string("\xEF\xBB\xBFx\n") << std::string("x\r\n");
        QTest::newRow("a lone mark byte gains none") << std::string("\xFF\n") << std::string("\xFF\r\n");
    }
    void textThatBeginsLikeAByteOrderMark()
    {
        QFETCH(std::string, bytes);
        QFETCH(std::string, written);
        TestFolder folder;
        const fs::path file = folder / "General.con";
        writeFile(file, bytes);
        const Lines lines = splitLines(decodeSettingsText(bytes));

        // Every line kept, the file written anew all the same.
        struct KeepLines final : LineHandler {
            void handle(std::string_view line, LineOutput& out) override { out.line(line); }
        } handler;
        QCOMPARE(RewriteSettingsFile(file, handler).outcome, Outcome::Done);
        QCOMPARE(readFile(file), written);
        QCOMPARE(splitLines(decodeSettingsText(readFile(file))), lines);
        // A second rewrite changes nothing more.
        QCOMPARE(RewriteSettingsFile(file, handler).outcome, Outcome::Done);
        QCOMPARE(readFile(file), written);
    }
};

QTEST_GUILESS_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"
