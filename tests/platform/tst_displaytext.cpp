// How a name from disk is shown: plain names as they are, everything that
// could break a line, reorder the text or hide a byte escaped, so that two
// different names never look the same; a huge name shortened.

#include "platform/text/DisplayText.h"

#include <QTest>

#include <set>

using namespace Vantrim;

// QTest data columns need a declared metatype, so std::string must be declared before addColumn
// uses it.
Q_DECLARE_METATYPE(std::string)

class TestDisplayText : public QObject {
    Q_OBJECT

private slots:
    void displayText_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");
        // Shown unchanged.
        QTest::newRow("Latin") << std::string("85.214.10.7_29900") << "85.214.10.7_29900";
        QTest::newRow("Cyrillic") << std::string("Игрок") << "Игрок";
        QTest::newRow("Chinese") << std::string("玩家一号") << "玩家一号";
        QTest::newRow("accented Latin, composed") << std::string("Jäger café") << "Jäger café";
        // The combining accent stays a separate character: names are shown as stored, not
        // normalised.
        QTest::newRow("accented Latin, decomposed") << std::string("cafe\xCC\x81") << "cafe\u0301";
        // U+200C is kept here, yet U+200B further down is escaped: the choice is made per
        // character.
        QTest::newRow("Persian with its joiner") << std::string("می\u200Cخواهم") << "می\u200Cخواهم";
        QTest::newRow("emoji") << std::string("\U0001F3AE pad") << "\U0001F3AE pad";
        // A real U+FFFD is shown as it is, while an invalid byte becomes \xNN instead, so the two
        // names cannot be confused.
        QTest::newRow("U+FFFD itself") << std::string("map_\xEF\xBF\xBD") << "map_\uFFFD";
        QTest::newRow("markup") << std::string("<b>x</b>") << "<b>x</b>";
        // Escaped.
        QTest::newRow("line feed") << std::string("logo\nDeleted:  fakelogo") << "logo\\nDeleted:  fakelogo";
        // The length 14 keeps the trailing NUL in the string, and splitting "\x7F" "e" stops the
        // hex escape from taking in the e.
        QTest::newRow("tab, CR, ESC, DEL, NUL") << std::string("a\tb\rc\x1B[31md\x7F" "e\0", 14)
                                                << "a\\tb\\rc\\x1B[31md\\x7Fe\\x00";
        // Doubling the backslash keeps a name holding the text \xFF apart from one holding the
        // byte 0xFF.
        QTest::newRow("backslash") << std::string("map_\\xFF") << "map_\\\\xFF";
        QTest::newRow("right-to-left override") << std::string("rtl\u202Egpj.exe") << "rtl\\u202Egpj.exe";
        QTest::newRow("isolates and marks") << std::string("\u2067a\u2069\u200F\u061C") << "\\u2067a\\u2069\\u200F\\u061C";
        QTest::newRow("line separator, BOM, zero width") << std::string("a\u2028b\uFEFFc\u200B")
                                                         << "a\\u2028b\\uFEFFc\\u200B";
        // C2 85 is well-formed UTF-8, so it is escaped as the character U+0085, not as two bytes.
        QTest::newRow("C1 control") << std::string("a\xC2\x85" "b") << "a\\u0085b";
        // Characters above U+FFFF take \U with eight hex digits.
        QTest::newRow("tag character") << std::string("a\U000E0041") << "a\\U000E0041";
        QTest::newRow("bytes not UTF-8") << std::string("map_\xFF") << "map_\\xFF";
        QTest::newRow("cut-off sequence") << std::string("caf\xC3") << "caf\\xC3";
        // Sequences shaped like UTF-8 but not allowed are escaped byte by byte.
        QTest::newRow("overlong slash") << std::string("\xC0\xAF") << "\\xC0\\xAF";
        QTest::newRow("encoded surrogate") << std::string("\xED\xA0\x80") << "\\xED\\xA0\\x80";
        QTest::newRow("past U+10FFFF") << std::string("\xF4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
        QTest::newRow("continuation byte alone") << std::string("a\x80z") << "a\\x80z";
        // Shortened around an ellipsis; an escape is never cut.
        QTest::newRow("200 characters whole") << std::string(200, 'n') << QString(200, 'n');
        // 201 characters become the first 100, an ellipsis and the last 99: 200 shown in all.
        QTest::newRow("201 characters shortened")
            << std::string(100, 'a') + "b" + std::string(100, 'c') << QString(100, 'a') + u'\u2026' + QString(99, 'c');
        // 301 units, each \n and each bad byte counting as one: 100 \n, the ellipsis and 99 \xFF
        // remain, the middle 50 \n and 52 \xFF go, and no escape is split.
        QTest::newRow("escapes count as one") << std::string(150, '\n') + std::string(151, '\xFF')
                                              << QString("\\n").repeated(100) + u'\u2026' + QString("\\xFF").repeated(99);
    }
    void displayText()
    {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(platform::displayText(bytes)), shown);
    }

    // Names that differ show differently, however they differ.
    void differentNamesNeverLookAlike()
    {
        // Each raw name sits beside a name that spells out its escape, so any collision would show
        // here.
        const std::vector<std::string> names{"map_\xFF",       "map_\xFE",   "map_\xEF\xBF\xBD", "map_\\xFF",
                                             "map_\\\\xFF",    "map_\x1B",   "map_\\x1B",        "map_\n",
                                             "map_\\n",        "map_\u202E", "map_\\u202E",      "map_"};
        std::set<std::string> shown;
        for (const std::string& name : names)
            shown.insert(platform::displayText(name));
        // Equal sizes mean no two names produced the same text.
        QCOMPARE(shown.size(), names.size());
    }

    // A path shows each of its names escaped and its separators as they are.
    void displayPath()
    {
        // Each name is shortened on its own: the 300 x's become 100, an ellipsis and 99, while the
        // slashes stay.
        const std::filesystem::path path = platform::pathFromText("/tmp/a\nb/map_\u202E/" + std::string(300, 'x'));
        QCOMPARE(QString::fromStdString(platform::displayPath(path)),
                 "/tmp/a\\nb/map_\\u202E/" + QString(100, 'x') + u'\u2026' + QString(99, 'x'));
        // displayName gives just the last name of the path, escaped.
        QCOMPARE(QString::fromStdString(platform::displayName(path.parent_path())), "map_\\u202E");
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
