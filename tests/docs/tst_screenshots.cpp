// The screenshots program (make screenshots) run into scratch folders: each
// picture of the guide is made at its size, two runs at once take turns at
// the sample's one place and write the same bytes, and the guide shows
// exactly the pictures made, each of them committed at its size.

#include "GuideLinks.h"
#include "app/pages/PageList.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Vantrim::test;

class TestScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        first = scratch.filePath(QStringLiteral("first"));
        second = scratch.filePath(QStringLiteral("second"));
        QList<std::shared_ptr<QProcess>> runs;
        for (const QString& folder : {first, second}) {
            auto run = std::make_shared<QProcess>();
            run->start(QStringLiteral(VANTRIM_SCREENSHOTS), {folder});
            runs << run;
        }
        for (const auto& run : runs) {
            QVERIFY2(run->waitForFinished(120'000), "the screenshots program did not finish");
            QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0,
                     run->readAllStandardError().constData());
        }
    }

    void madeAtItsSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        const QSize window(562, 553);
        // Every page of the page list as first seen, and the pages after a job.
        QStringList names;
        for (const Vantrim::PageListEntry& page : Vantrim::pageList())
            names << page.plan.fileName();
        names << "graphics-cache-files" << "server-history-cleaned" << "server-favorites-loaded"
              << "disable-movies-found";
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name << window;
        QTest::newRow("prefix-chooser") << QStringLiteral("prefix-chooser") << QSize(720, 240);
    }
    void madeAtItsSize()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage picture(QDir(first).filePath(name + QStringLiteral(".png")));
        QVERIFY2(!picture.isNull(), qPrintable(name + QStringLiteral(".png was not made")));
        QCOMPARE(picture.size(), size);
    }

    void sameBytesFromEachRun()
    {
        const QStringList made = pictures(first);
        QCOMPARE(pictures(second), made);
        for (const QString& name : made) {
            QFile a(QDir(first).filePath(name));
            QFile b(QDir(second).filePath(name));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(name + QStringLiteral(" differs between two runs")));
        }
    }

    void guideShowsThePicturesMade()
    {
        const QStringList linked = guidePictures();
        const QDir docs(QStringLiteral(VANTRIM_SOURCE_DIR "/docs"));
        QSet<QString> linkedNames;
        for (const QString& link : linked) {
            QVERIFY2(link.startsWith(QStringLiteral("images/")),
                     qPrintable(link + QStringLiteral(" is not in docs/images")));
            QVERIFY2(docs.exists(link), qPrintable(link + QStringLiteral(" is linked by the guide but not committed")));
            linkedNames << link.mid(QStringLiteral("images/").size());
        }
        const QStringList made = pictures(first);
        QCOMPARE(linkedNames, QSet<QString>(made.begin(), made.end()));
        // The committed pictures are of this window: drawn on another
        // machine their pixels may differ, never their size.
        for (const QString& name : made) {
            const QSize committed = QImage(docs.filePath(QStringLiteral("images/") + name)).size();
            QVERIFY2(committed == QImage(QDir(first).filePath(name)).size(),
                     qPrintable(QStringLiteral("docs/images/%1 is out of date: run make screenshots").arg(name)));
        }
    }

private:
    static QStringList pictures(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir scratch;
    QString first;
    QString second;
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
