// Favourite servers as the settings file holds them: the two port forms,
// reading and writing a favourite line, and cell text that keeps every
// byte.

#include "profiles/Favourites.h"

#include <QStringList>
#include <QTest>

using namespace Vantrim;
using profiles::FavouriteServer;

// Registering std::string as a metatype lets the data tables below hold std::string columns and
// fetch them with QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

// Alpha's favourite line with the port in its file form, 29900. Reading it should show port 16567,
// and writing the row Alpha, A, 16567 should give this line back byte for byte.
const QString alphaLine = "GeneralSettings.addFavouriteServer \"A\" 29900 \"Alpha\"";

} // namespace

// The functions that convert favourite lines, port texts and cell text are checked here directly,
// without a window.
class TestFavourites : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text as the file holds it, the text shownPort makes of it, and the text
    // filePort makes of that shown text. The pairs in use are 29900 and 16567, 29901 and 16568,
    // 29902 and 16569, 16865 and 16767, and 29903 to 29905 with 16768 to 16770.
    void portForms_data()
    {
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("writtenBack");
        QTest::newRow("29900") << "29900" << "16567" << "29900";
        QTest::newRow("29901") << "29901" << "16568" << "29901";
        QTest::newRow("29902") << "29902" << "16569" << "29902";
        QTest::newRow("16865") << "16865" << "16767" << "16865";
        QTest::newRow("29903") << "29903" << "16768" << "29903";
        QTest::newRow("29904") << "29904" << "16769" << "29904";
        QTest::newRow("29905") << "29905" << "16770" << "29905";
        // shownPort leaves a text that is already in its shown form alone, but filePort still
        // turns it into the file form. So 16567 stays 16567 when shown and becomes 29900 when
        // written back.
        QTest::newRow("already shown form 16567") << "16567" << "16567" << "29900";
        QTest::newRow("already shown form 16767") << "16767" << "16767" << "16865";
        QTest::newRow("outside the pairs") << "80" << "80" << "80";
        QTest::newRow("empty") << "" << "" << "";
        // Every form in a longer text is replaced, not only the first. 2990029901 is read as 29900
        // followed by 29901 and shows as 16567 followed by 16568.
        QTest::newRow("every occurrence") << "2990029901" << "1656716568" << "2990029901";
        // Five characters or fewer hold a form only as the whole text; longer
        // texts have theirs replaced wherever they stand.
        QTest::newRow("shorter than a form") << "2990" << "2990" << "2990";
        // The form 29900 stands at offset 1 of the six characters, so only that part changes:
        // 129900 shows as 116567.
        QTest::newRow("form inside six characters") << "129900" << "116567" << "129900";
        QTest::newRow("form before a space") << "29900 " << "16567 " << "29900 ";
        // Only filePort is expected to change this text: the shown form 16770 inside " 16770"
        // becomes 29905, and the leading space is kept.
        QTest::newRow("shown form inside a longer text") << " 16770" << " 16770" << " 29905";
    }

    // Each row checks one round trip: file text to shown text through shownPort, then shown text
    // back to file text through filePort.
    void portForms()
    {
        QFETCH(QString, inFile);
        QFETCH(QString, shown);
        QFETCH(QString, writtenBack);
        QCOMPARE(profiles::shownPort(inFile), shown);
        QCOMPARE(profiles::filePort(shown), writtenBack);
    }

    // In a favourite line, the address is the text between the first and second double quotes. The
    // port is the text between the second and third, and the name is the text between the third
    // and fourth. The address and name are trimmed, and the port is trimmed and shown in its shown
    // form. When quotes are missing, the fields that have no quotes come out empty.
    void readingAFavouriteLine_data()
    {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<QStringList>("row"); // name, address, port
        QTest::newRow("as written") << alphaLine.toStdString() << QStringList{"Alpha", "A", "16567"};
        QTest::newRow("white space trimmed")
            << std::string("GeneralSettings.addFavouriteServer \"  1.2.3.4 \"   16865  \"  Night Ops \"")
            << QStringList{"Night Ops", "1.2.3.4", "16767"};
        // The name ends at the fourth double quote and the rest of the line is ignored, so "Al
        // \"pha\"\"" gives the name Al.
        QTest::newRow("double quote inside the name")
            << std::string("GeneralSettings.addFavouriteServer \"A\" 80 \"Al \"pha\"\"") << QStringList{"Al", "A", "80"};
        QTest::newRow("empty row as written")
            << std::string("GeneralSettings.addFavouriteServer \"\"  \"\"") << QStringList{"", "", ""};
        QTest::newRow("two quotes only") << std::string("GeneralSettings.addFavouriteServer \"1.2.3.4\" 29901")
                                         << QStringList{"", "1.2.3.4", "16568"};
        QTest::newRow("no quote") << std::string("GeneralSettings.addFavouriteServer") << QStringList{"", "", ""};
        // Reading does not depend on the command's prefix: a line starting with x. is read like
        // any other line.
        QTest::newRow("port longer than 5 kept") << std::string("x.addFavouriteServer \"A\" 123456 \"B\"")
                                                 << QStringList{"B", "A", "123456"};
    }

    void readingAFavouriteLine()
    {
        QFETCH(std::string, line);
        QFETCH(QStringList, row);
        const FavouriteServer server = profiles::favouriteFromLine(line);
        // The row is compared as a list so that a failure prints all three fields.
        QCOMPARE((QStringList{server.name, server.address, server.port}), row);
    }

    // In a written line the address comes first, then the port, then the name. The port is trimmed
    // and converted to its file form, but the name and address keep their spaces.
    void writingAFavouriteLine_data()
    {
        QTest::addColumn<QStringList>("row"); // name, address, port
        QTest::addColumn<std::string>("line");
        QTest::newRow("shown port converted") << QStringList{"Alpha", "A", "16567"} << alphaLine.toStdString();
        QTest::newRow("port trimmed, name and address not")
            << QStringList{" My Server ", " 1.2.3.4 ", " 80 "}
            << std::string("GeneralSettings.addFavouriteServer \" 1.2.3.4 \" 80 \" My Server \"");
        // An empty port still gets its separating spaces, so the two quoted fields stand two
        // spaces apart.
        QTest::newRow("empty row") << QStringList{"", "", ""}
                                   << std::string("GeneralSettings.addFavouriteServer \"\"  \"\"");
        // A CR LF pair becomes one space, and so does a lone LF or a lone CR. That keeps the
        // written command on a single line: "Two\r\nLines" is written as "Two Lines".
        QTest::newRow("line breaks become spaces")
            << QStringList{"Two\r\nLines", "1.2\n.3.4", "29\r00"}
            << std::string("GeneralSettings.addFavouriteServer \"1.2 .3.4\" 29 00 \"Two Lines\"");
    }

    void writingAFavouriteLine()
    {
        QFETCH(QStringList, row);
        QFETCH(std::string, line);
        QCOMPARE(profiles::lineFromFavourite({row[0], row[1], row[2]}), line);
    }

    // Apply Changes checks an unedited row and writes its line straight
    // from the line's bytes; that must agree with the row the grid shows.
    void checkedLineAgreesWithTheRow_data()
    {
        QTest::addColumn<std::string>("line");
        const std::string opening = "GeneralSettings.addFavouriteServer \"";
        QTest::newRow("as written") << alphaLine.toStdString();
        QTest::newRow("as written, port outside the pairs") << opening + "1.2.3.4\" 80 \"Alpha\"";
        QTest::newRow("as written, empty fields") << opening + "\"  \"\"";
        QTest::newRow("shown port form") << opening + "A\" 16567 \"Alpha\"";
        QTest::newRow("spaces around the address") << opening + " A \" 29900 \"Alpha\"";
        QTest::newRow("two spaces before the port") << opening + "A\"  29900 \"Alpha\"";
        QTest::newRow("text after the name") << opening + "A\" 29900 \"Alpha\" x";
        QTest::newRow("name without its closing quote") << opening + "A\" 29900 \"Alpha";
        QTest::newRow("other command") << std::string("x.addFavouriteServer \"A\" 29900 \"Alpha\"");
        QTest::newRow("tab in the name") << opening + "A\" 29900 \"Al\tpha\"";
        QTest::newRow("DEL in the address") << opening + "A\x7F\" 29900 \"Alpha\"";
        QTest::newRow("tab before the port, trimmed") << opening + "A\"\t29900 \"Alpha\"";
        QTest::newRow("port above 65535") << opening + "A\" 65536 \"Alpha\"";
        QTest::newRow("port of six digits") << opening + "A\" 123456 \"Alpha\"";
        QTest::newRow("letter in the port") << opening + "A\" 29a00 \"Alpha\"";
        QTest::newRow("UTF-8 name") << opening + "A\" 29900 \"Zo\xC3\xAB\"";
        QTest::newRow("port with leading zeros") << opening + "A\" 00080 \"Alpha\"";
        QTest::newRow("one space for an empty port") << opening + "A\" \"Alpha\"";
        QTest::newRow("quote inside the name") << opening + "A\" 29900 \"Al\"pha\"";
        QTest::newRow("space after the name") << opening + "A\" 29900 \"Alpha \"";
        QTest::newRow("no address quote") << opening;
    }

    // appendCheckedFavouriteLine is checked against the route through a row, which serves as the
    // reference. It must report the same broken column that brokenCell finds for the parsed row.
    // If nothing is broken, it must append exactly the line that lineFromFavourite builds from
    // that row.
    void checkedLineAgreesWithTheRow()
    {
        QFETCH(std::string, line);
        // The "kept" prefix shows that the call appends to what was already written. A broken line
        // must leave that earlier text untouched and add nothing.
        std::string written = "kept";
        const int broken = profiles::appendCheckedFavouriteLine(written, line);
        const FavouriteServer row = profiles::favouriteFromLine(line);
        QCOMPARE(broken, profiles::brokenCell(row));
        QCOMPARE(written, broken < 0 ? "kept" + profiles::lineFromFavourite(row) : std::string("kept"));
    }

    // Bytes that are not UTF-8 survive a load and an apply untouched.
    void cellTextKeepsEveryByte_data()
    {
        // Each row's bytes must come back unchanged after cellText and then cellBytes. The text
        // the grid shows is also compared, but only for the rows that give one.
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown"); // "" when not checked
        QTest::newRow("ASCII") << std::string("Karkand 1.2.3.4") << QStringLiteral("Karkand 1.2.3.4");
        QTest::newRow("UTF-8") << std::string("Zo\xC3\xAB \xF0\x9F\x98\x80") << QString::fromUtf8("Zoë 😀");
        // A leading byte-order mark is not dropped: it shows as U+FEFF before the name.
        QTest::newRow("leading byte-order mark kept")
            << std::string("\xEF\xBB\xBFName") << QString(QChar(0xFEFF)) + QStringLiteral("Name");
        QTest::newRow("Latin-1 byte") << std::string("Caf\xE9") << QString();
        QTest::newRow("broken sequence") << std::string("\xC3\x28\xE2\x82") << QString();
        QTest::newRow("overlong and surrogate") << std::string("\xC0\xAF\xED\xA0\x80") << QString();
        QTest::newRow("beyond U+10FFFF") << std::string("\xF4\x90\x80\x80") << QString();
        QTest::newRow("real character next to a byte") << std::string("\xF0\x90\x82\x80\xE9") << QString();
    }

    void cellTextKeepsEveryByte()
    {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        const QString text = profiles::cellText(bytes);
        // Rows that are not valid UTF-8 give no expected text, so only their bytes are compared,
        // not how they are shown.
        if (!shown.isEmpty())
            QCOMPARE(text, shown);
        QCOMPARE(profiles::cellBytes(text), bytes);
    }
};

// QTEST_MAIN supplies main, which runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFavourites)
#include "tst_favourites.moc"
