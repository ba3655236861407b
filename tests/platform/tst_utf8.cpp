// The one UTF-8 codec the registry, the settings files, the favourites grid
// and the display of names share: what counts as well-formed, and what each
// malformed sequence becomes.

#include "platform/text/Utf8.h"

#include <QTest>

using namespace Vantrim;

// Both string types must be declared metatypes to serve as QTest data columns.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::u16string)

class TestUtf8 : public QObject {
    Q_OBJECT

private slots:
    // The first sequence of `bytes`: its character when well-formed,
    // otherwise its first byte, one byte long.
    void decode_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<uint>("c");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("valid");
        // Well-formed sequences of one to four bytes; U+10FFFF is the highest allowed.
        QTest::newRow("ASCII") << std::string("A") << 0x41u << 1 << true;
        QTest::newRow("two bytes") << std::string("\xC3\xA4") << 0xE4u << 2 << true;
        QTest::newRow("three bytes") << std::string("\xE2\x80\xA6") << 0x2026u << 3 << true;
        QTest::newRow("four bytes, highest") << std::string("\xF4\x8F\xBF\xBF") << 0x10FFFFu << 4 << true;
        // Overlong forms use more bytes than their value needs and are rejected, reported as their
        // lead byte alone.
        QTest::newRow("overlong two") << std::string("\xC0\xAF") << 0xC0u << 1 << false;
        QTest::newRow("overlong three") << std::string("\xE0\x80\xAF") << 0xE0u << 1 << false;
        QTest::newRow("overlong four") << std::string("\xF0\x80\x80\xAF") << 0xF0u << 1 << false;
        // Encoded surrogates, values past U+10FFFF and lead bytes from F5 up are never
        // well-formed.
        QTest::newRow("surrogate") << std::string("\xED\xA0\x80") << 0xEDu << 1 << false;
        QTest::newRow("past U+10FFFF") << std::string("\xF4\x90\x80\x80") << 0xF4u << 1 << false;
        QTest::newRow("lead F5") << std::string("\xF5\x80\x80\x80") << 0xF5u << 1 << false;
        QTest::newRow("stray continuation") << std::string("\x80" "A") << 0x80u << 1 << false;
        // A lead byte missing its continuations, whether the text ends or an ASCII byte follows,
        // gives length 1, so the next byte is decoded on its own.
        QTest::newRow("cut short") << std::string("\xE2\x80") << 0xE2u << 1 << false;
        QTest::newRow("ASCII inside") << std::string("\xE2" "AB") << 0xE2u << 1 << false;
    }
    void decode()
    {
        QFETCH(std::string, bytes);
        QFETCH(uint, c);
        QFETCH(int, length);
        QFETCH(bool, valid);
        // Decodes from offset 0, the start of bytes.
        const platform::Utf8Sequence sequence = platform::decodeUtf8(bytes, 0);
        QCOMPARE(uint(sequence.c), c);
        QCOMPARE(int(sequence.length), length);
        QCOMPARE(sequence.valid, valid);
    }

    // Round trips, and U+FFFD for what cannot be carried across.
    void convert_data()
    {
        QTest::addColumn<std::string>("utf8");
        QTest::addColumn<std::u16string>("utf16");
        QTest::addColumn<std::string>("back");
        QTest::newRow("mixed scripts") << std::string("Jäger \xE7\x8E\xA9 \xF0\x9F\x8E\xAE")
                                       << std::u16string(u"Jäger 玩 \U0001F3AE") << std::string("Jäger \xE7\x8E\xA9 \xF0\x9F\x8E\xAE");
        // E2 80 is cut short, so each of its two bytes becomes one U+FFFD, as does FF; going back,
        // each U+FFFD turns into EF BF BD.
        QTest::newRow("each bad byte one U+FFFD") << std::string("a\xE2\x80z\xFF")
                                                  << std::u16string(u"a\uFFFD\uFFFDz\uFFFD")
                                                  << std::string("a\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD");
    }
    void convert()
    {
        QFETCH(std::string, utf8);
        QFETCH(std::u16string, utf16);
        QFETCH(std::string, back);
        QVERIFY(platform::utf8ToUtf16(utf8) == utf16);
        QCOMPARE(platform::utf16ToUtf8(utf16), back);
    }

    void unpairedSurrogates()
    {
        // A lone high surrogate, a lone low one, and a high one at the end with nothing after it
        // each become one U+FFFD.
        const std::u16string text{u'a', char16_t(0xD800), u'b', char16_t(0xDC00), char16_t(0xD83C)};
        QCOMPARE(platform::utf16ToUtf8(text), std::string("a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"));
    }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
