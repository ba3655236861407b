// The reader of Steam's text key-value files: the forms Steam writes, and
// malformed files refused whole.

#include "discovery/SteamVdf.h"

#include <QTest>

using Vantrim::discovery::maxVdfDepth;
using Vantrim::discovery::parseVdf;
using Vantrim::discovery::VdfNode;

// Each case hands parseVdf a whole file held in memory. reads_data and reads check that a key path
// reaches the expected text. refusesMalformed expects no result at all. deepestAllowedNesting
// checks the depth limit from the side that must still parse.
class TestSteamVdf : public QObject {
    Q_OBJECT

private slots:
    // `path` is a key path through objects ending at a text ("/" between
    // keys); `expected` its text.
    void reads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("library folders")
            << QByteArray("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
                          "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"216640789\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n"
                          "\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n")
            << "libraryfolders/1/path" << "/mnt/games/SteamLibrary";
        QTest::newRow("older numbered paths")
            << QByteArray("\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\t\"1\"\r\n\t\"1\"\t\t\"/mnt/lib\"\r\n}\r\n")
            << "libraryfolders/1" << "/mnt/lib";
        QTest::newRow("keys in any case") << QByteArray("\"AppState\" { \"Name\" \"Battlefield 2\" }")
                                          << "appstate/name" << "Battlefield 2";
        // The file holds the escape pairs for backslash, quote and tab, and each pair becomes one
        // character. So the file's text "C:\\Games\\\"x\"\tq" must read as C:\Games\"x" followed
        // by a real tab and q.
        QTest::newRow("escapes") << QByteArray("\"a\" { \"b\" \"C:\\\\Games\\\\\\\"x\\\"\\tq\" }") << "a/b" << "C:\\Games\\\"x\"\tq";
        // A backslash before any other character stays, together with that character, so \G is
        // kept as two characters.
        QTest::newRow("other backslashes kept") << QByteArray("\"a\" \"C:\\Games\"") << "a" << "C:\\Games";
        QTest::newRow("comments, conditions, bare words")
            << QByteArray("// written by Steam\nroot\n{\n  key value [$LINUX] // note\n  \"x\" \"{}\"\n}\n")
            << "root/key" << "value";
        QTest::newRow("braces inside strings") << QByteArray("root { \"x\" \"{}\" }") << "root/x" << "{}";
        // An empty file still parses, to a root with no children. The empty path sends reads() to
        // that check instead of a key walk.
        QTest::newRow("empty file") << QByteArray() << "" << "";
    }
    void reads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const auto vdf = parseVdf(file.toStdString());
        QVERIFY(vdf);
        if (path.isEmpty()) {
            QVERIFY(vdf->children.empty());
            return;
        }
        // Walks from the root one key at a time. The paths are written in lower case while the
        // files use AppState, Name or LibraryFolders, so find() must match keys without regard to
        // case.
        const VdfNode* node = &*vdf;
        const QStringList keys = path.split('/');
        for (const QString& key : keys) {
            node = node->find(key.toStdString());
            QVERIFY2(node, qPrintable(key));
        }
        QVERIFY(!node->isObject);
        QCOMPARE(QString::fromStdString(node->text), expected);
    }

    void refusesMalformed_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("brace not closed") << QByteArray("\"a\" { \"b\" \"c\"");
        QTest::newRow("brace never opened") << QByteArray("\"a\" \"b\" }");
        QTest::newRow("string not closed") << QByteArray("\"a\" { \"b\" \"c }");
        // The key "b" is followed directly by the closing brace, so it has neither a text nor an
        // object.
        QTest::newRow("key without value") << QByteArray("\"a\" { \"b\" }");
        // A brace at the top level with no key before it.
        QTest::newRow("object without key") << QByteArray("{ \"a\" \"b\" }");
        // "a " repeated maxVdfDepth + 1 times, with each space turned into " { ", gives that many
        // keys, each opening an object. The same number of closing braces follows, so the file is
        // balanced but one level deeper than allowed. With a limit of 2 it would be "a { a { a {
        // }}}".
        QTest::newRow("nested too deep")
            << QByteArray("a ").repeated(maxVdfDepth + 1).replace(" ", " { ") + QByteArray("}").repeated(maxVdfDepth + 1);
    }
    void refusesMalformed()
    {
        QFETCH(QByteArray, file);
        QVERIFY(!parseVdf(file.toStdString()));
    }

    void deepestAllowedNesting()
    {
        // Exactly maxVdfDepth nested objects with one key-value pair innermost must parse.
        // Together with the "nested too deep" row, this pins the limit on both sides.
        const QByteArray file = QByteArray("a { ").repeated(maxVdfDepth) + "k v " + QByteArray("} ").repeated(maxVdfDepth);
        QVERIFY(parseVdf(file.toStdString()));
    }
};

QTEST_MAIN(TestSteamVdf)
#include "tst_steamvdf.moc"
