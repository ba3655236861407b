// The profile name as the first line of a Profile.con gives it.

#include "profiles/ProfileList.h"

#include <QTest>

using namespace Vantrim;

class TestProfileList : public QObject {
    Q_OBJECT

private slots:
    void nameRule_data()
    {
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<QString>("name");
        QTest::newRow("as the game writes it") << "LocalProfile.setName \"Sam\"" << true << "Sam";
        QTest::newRow("any 21 characters first") << "123456789012345678901\"Sam\"" << true << "Sam";
        QTest::newRow("text after the closing quote") << "LocalProfile.setName \"Sam\" rem x" << true << "Sam";
        QTest::newRow("quotes inside the name") << "LocalProfile.setName \"The \"Boss\"\"" << true << "The \"Boss\"";
        QTest::newRow("spaces kept") << "LocalProfile.setName \" Sam \"" << true << " Sam ";
        QTest::newRow("last quote at index 22") << "LocalProfile.setName \"\"" << true << "";
        QTest::newRow("last quote at index 21") << "LocalProfile.setName \"" << false << "";
        QTest::newRow("no quote") << "LocalProfile.setName Sam" << false << "";
        QTest::newRow("short line") << "Sam\"" << false << "";
        QTest::newRow("empty line") << "" << false << "";
    }

    void nameRule()
    {
        QFETCH(QString, firstLine);
        QFETCH(bool, hasName);
        QFETCH(QString, name);
        QCOMPARE(profiles::profileName(firstLine.toStdString()),
                 hasName ? std::optional<std::string>(name.toStdString()) : std::nullopt);
    }
};

QTEST_MAIN(TestProfileList)
#include "tst_profilelist.moc"
